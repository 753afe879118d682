/*
 * Holds the one definition of each interface category, which linking needs.
 */
#include "HalvernApp/Support/AppLogging.h"

Q_LOGGING_CATEGORY(lcSymbols, "com.halvern.app.Symbols")
Q_LOGGING_CATEGORY(lcThumbs, "com.halvern.app.Thumbs")
Q_LOGGING_CATEGORY(lcFileActions, "com.halvern.app.FileActions")
