/*
 * Checks the memory of label corrections, which maps a source to the category a person chose for
 * it. A record's web address or repository is turned into a key, and the keys and category names
 * are kept as one dictionary in the settings. The tests compare both what the store answers and
 * the dictionary it leaves behind, including after damaged values and writes from two threads.
 */
#include "HalvernCore/Services/Documents/CorrectionStore.h"

#include "HalvernCore/Platform/UserDefaults.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <thread>

TEST(CorrectionStore, forgetAllRemovesOnlyTheStoredCorrections)
{
    TestFolder folder;
    auto defaults = UserDefaults::atPath(folder.filePath("Tallowin.conf"));
    defaults->setDictionary(
        "halvern.labelCorrections.v1", QJsonObject{ { "com.tinyspeck.slackmacgap:design", "ui" } });
    defaults->setValue("halvern.settings.v2", "{}");
    CorrectionStore store(*defaults, CorrectionStore::storageKey);

    store.forgetAll();
    // Repeated on purpose: with the key already gone the call must still succeed and touch nothing
    // else.
    store.forgetAll();

    EXPECT_FALSE(defaults->contains("halvern.labelCorrections.v1"));
    EXPECT_TRUE(defaults->contains("halvern.settings.v2"));
}

TEST(CorrectionStore, theSharedStoreKeepsItsCorrectionsInTheStandardDefaults)
{
    // Written through the constant and checked below by its literal text, so a renamed key, which
    // would lose the corrections people have stored, fails here.
    UserDefaults::standard().setDictionary(CorrectionStore::storageKey, QJsonObject{ { "a", "b" } });

    CorrectionStore::shared().forgetAll();

    EXPECT_FALSE(UserDefaults::standard().contains("halvern.labelCorrections.v1"));
}

namespace {

// Fills only the two fields that a source's key is made from.
Screenshot from(std::optional<QString> address, std::optional<QString> repository = std::nullopt)
{
    Screenshot record;
    record.sourceURL = std::move(address);
    record.gitRepo = std::move(repository);
    return record;
}

// The order of the members matters. Each is built from the one before it and they are destroyed in
// reverse, so the settings end while their folder is still there.
struct Store
{
    TestFolder folder;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::atPath(folder.filePath("Tallowin.conf"));
    CorrectionStore store{*defaults, CorrectionStore::storageKey};
};

}

TEST(CorrectionStore, keysASourceByHostAndKindOfPageElseByRepository)
{
    const struct {
        std::optional<QString> address;
        std::optional<QString> repository;
        std::optional<QString> key;
    } cases[] = {
        {QStringLiteral("https://github.com/org/repo/issues/4"), std::nullopt, QStringLiteral("host:github.com:issue")},
        {QStringLiteral("https://github.com/org/repo/pull/5"), std::nullopt, QStringLiteral("host:github.com:issue")},
        {QStringLiteral("https://gitlab.com/o/r/-/merge_requests/5"), std::nullopt, QStringLiteral("host:gitlab.com:issue")},
        {QStringLiteral("https://github.com/org/repo/blob/main/a.c"), std::nullopt, QStringLiteral("host:github.com:source")},
        {QStringLiteral("https://github.com/org/repo/tree/main"), std::nullopt, QStringLiteral("host:github.com:source")},
        {QStringLiteral("https://WWW.Example.com/about"), std::nullopt, QStringLiteral("host:example.com:site")},
        {QStringLiteral("example.com/blog"), std::nullopt, QStringLiteral("host:example.com:site")},
        {QStringLiteral("https://example.com"), QStringLiteral("/src/tallowin"), QStringLiteral("host:example.com:site")},
        {std::nullopt, QStringLiteral("/src/Tallowin/"), QStringLiteral("repo:tallowin")},
        {QStringLiteral("not a url ::"), QStringLiteral("/src/Brenwick"), QStringLiteral("repo:brenwick")},
        {std::nullopt, QStringLiteral(""), std::nullopt},
        {std::nullopt, QStringLiteral("/"), std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto &test : cases)
        EXPECT_EQ(CorrectionStore::memoryKey(test.address, test.repository), test.key)
            << test.address.value_or("(none)").toStdString();
}

TEST(CorrectionStore, remembersReplacesAndForgetsASourcesLabel)
{
    Store memory;
    const Screenshot issue = from("https://github.com/org/repo/issues/4");
    const Screenshot pull = from("https://www.github.com/other/thing/pull/9");

    memory.store.remember(issue, Screenshot::Category::bug);
    EXPECT_EQ(memory.store.category(pull), Screenshot::Category::bug);
    memory.store.remember(pull, Screenshot::Category::code);
    EXPECT_EQ(memory.store.category(issue), Screenshot::Category::code);
    // Unknown is no correction: it neither replaces nor removes the label already remembered.
    memory.store.remember(issue, Screenshot::Category::unknown);
    EXPECT_EQ(memory.store.category(issue), Screenshot::Category::code);
    EXPECT_EQ(memory.defaults->dictionary(CorrectionStore::storageKey),
              QJsonObject({{"host:github.com:issue", "code"}}));

    memory.store.forget(issue);
    EXPECT_EQ(memory.store.category(issue), std::nullopt);
    // Forgetting a source that was not remembered changes nothing. The dictionary stays in the
    // settings, but empty.
    memory.store.forget(from("https://example.com"));
    EXPECT_EQ(memory.defaults->dictionary(CorrectionStore::storageKey), QJsonObject());

    // Without an address or a repository there is no key, so nothing is stored.
    memory.store.remember(from(std::nullopt), Screenshot::Category::code);
    EXPECT_EQ(memory.defaults->dictionary(CorrectionStore::storageKey), QJsonObject());
    memory.store.remember(issue, Screenshot::Category::design);
    memory.store.forgetAll();
    EXPECT_EQ(memory.store.category(issue), std::nullopt);
}

TEST(CorrectionStore, readsAValueOfAnotherShapeAsEmptyAndReplacesIt)
{
    Store memory;
    const Screenshot record = from("https://example.com");
    // Three kinds of damage follow: a number where a category name belongs, a name that is no
    // category, and a plain text in place of the dictionary. Each one reads as no label.
    memory.defaults->setDictionary(CorrectionStore::storageKey,
                                   QJsonObject({{"host:example.com:site", 3}, {"repo:x", "code"}}));
    EXPECT_EQ(memory.store.category(record), std::nullopt);
    memory.defaults->setDictionary(CorrectionStore::storageKey, QJsonObject({{"host:example.com:site", "banana"}}));
    EXPECT_EQ(memory.store.category(record), std::nullopt);
    memory.defaults->setValue(CorrectionStore::storageKey, "a plain text");
    EXPECT_EQ(memory.store.category(record), std::nullopt);

    // Starts from an empty dictionary when the stored value is not one, so a damaged setting is
    // repaired by the next correction.
    memory.store.remember(record, Screenshot::Category::personal);

    EXPECT_EQ(memory.defaults->dictionary(CorrectionStore::storageKey), QJsonObject({{"host:example.com:site", "personal"}}));
}

TEST(CorrectionStore, keepsEveryCorrectionOfTwoThreadsAtOnce)
{
    // Every write of the defaults reaches the disk, so two hundred keep the test quick; two
    // threads that did not share the lock would lose some of them all the same.
    Store memory;
    // The prefix and number give hosts from a0 to a99 and b0 to b99, so there are 200 different
    // keys. They share one dictionary, so an update made from an outdated copy would drop the
    // other thread's entry and lower the count.
    const auto rememberMany = [&](const QString &prefix) {
        for (int i = 0; i < 100; ++i)
            memory.store.remember(from(QStringLiteral("https://%1%2.example.com").arg(prefix).arg(i)),
                                  Screenshot::Category::reference);
    };

    std::thread first(rememberMany, QStringLiteral("a"));
    std::thread second(rememberMany, QStringLiteral("b"));
    // Both threads use the store and the lambda by reference, so they have to end before the
    // result is read and the locals go.
    first.join();
    second.join();

    EXPECT_EQ(memory.defaults->dictionary(CorrectionStore::storageKey)->size(), 200);
}
