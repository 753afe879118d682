/*
 * Checks that forgetting the label corrections removes their own settings key and leaves the
 * others, for a store on a temporary file and for the shared store on the standard settings.
 */
#include "Services/CorrectionStore.h"

#include "Platform/UserDefaults.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

TEST(CorrectionStore, forgetAllRemovesOnlyTheStoredCorrections)
{
    TestFolder folder;
    auto defaults = UserDefaults::atPath(folder.filePath("Tallowin.conf"));
    defaults->setDictionary(
        "halvern.labelCorrections.v1", QJsonObject{ { "com.tinyspeck.slackmacgap:design", "ui" } });
    defaults->setValue("halvern.settings.v2", "{}");
    CorrectionStore store(*defaults, CorrectionStore::storageKey);

    store.forgetAll();
    // The second call finds nothing stored and must leave things as they are.
    store.forgetAll();

    EXPECT_FALSE(defaults->contains("halvern.labelCorrections.v1"));
    EXPECT_TRUE(defaults->contains("halvern.settings.v2"));
}

TEST(CorrectionStore, theSharedStoreKeepsItsCorrectionsInTheStandardDefaults)
{
    UserDefaults::standard().setDictionary(CorrectionStore::storageKey, QJsonObject{ { "a", "b" } });

    CorrectionStore::shared().forgetAll();

    EXPECT_FALSE(UserDefaults::standard().contains("halvern.labelCorrections.v1"));
}
