/*
 * Holds the one definition of each shell category, which linking needs.
 */
#include "HalvernApp/Support/ShellLogging.h"

Q_LOGGING_CATEGORY(lcAppDelegate, "com.halvern.app.AppDelegate")
Q_LOGGING_CATEGORY(lcSingleInstance, "com.halvern.app.SingleInstance")
