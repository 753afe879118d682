/*
 * Checks how AppLink::parse splits a link's text into scheme, host and page parts, and how isOurs
 * and logName treat the result. The table of cases runs through one parameterized test, which
 * compares the whole optional, so a text that must be refused is a case like the rest. A second
 * test covers which schemes are recognized and what may reach the log.
 */
#include "HalvernApp/Shell/AppLink.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

struct LinkCase
{
    const char *name;
    const char *text;
    // std::nullopt means that parse must refuse the text. "files/today" is not refused: it gives a
    // link with empty scheme and host.
    std::optional<AppLink> expected;
};

class AppLinkReading : public ::testing::TestWithParam<LinkCase>
{
};

TEST_P(AppLinkReading, readsSchemeHostAndPageAsWritten)
{
    const LinkCase &link = GetParam();
    EXPECT_EQ(AppLink::parse(QString::fromUtf8(link.text)), link.expected) << link.name;
}

INSTANTIATE_TEST_SUITE_P(Links, AppLinkReading,
    ::testing::Values(
        LinkCase{ "host only", "tallowin://files", AppLink{ "tallowin", "files", {} } },
        LinkCase{ "settings page", "tallowin://settings/sorting", AppLink{ "tallowin", "settings", { "sorting" } } },
        LinkCase{ "query and fragment dropped", "tallowin://settings/capture?token=abc#x",
            AppLink{ "tallowin", "settings", { "capture" } } },
        LinkCase{ "upper-case scheme kept", "Tallowin://files", AppLink{ "Tallowin", "files", {} } },
        LinkCase{ "upper-case host kept", "tallowin://Files", AppLink{ "tallowin", "Files", {} } },
        LinkCase{ "a slash alone is no page", "tallowin://settings/", AppLink{ "tallowin", "settings", {} } },
        LinkCase{ "no host", "tallowin:", AppLink{ "tallowin", "", {} } },
        LinkCase{ "empty host", "tallowin:///capture", AppLink{ "tallowin", "", { "capture" } } },
        LinkCase{ "port and user left out of the host", "halvern://me@menu:8080/x",
            AppLink{ "halvern", "menu", { "x" } } },
        LinkCase{ "percent-encoded page decoded", "dunmarrow://settings/gen%65ral",
            AppLink{ "dunmarrow", "settings", { "general" } } },
        LinkCase{ "a path without a scheme", "files/today", AppLink{ "", "", { "files", "today" } } },
        LinkCase{ "not a URL", "tallowin://fi les", std::nullopt },
        LinkCase{ "empty", "", std::nullopt }),
    [](const ::testing::TestParamInfo<LinkCase> &info) {
        // GoogleTest takes only letters, digits and underscores in these names, so "host only"
        // becomes "host_only". Case names must still differ after the replacement.
        std::string name = info.param.name;
        for (char &character : name) {
            // The cast is needed because std::isalnum is undefined for a negative char.
            if (!std::isalnum(static_cast<unsigned char>(character)))
                character = '_';
        }
        return name;
    });

TEST(AppLink, knowsItsThreeSchemesExactlyAndLogsOnlySchemeAndHost)
{
    for (const char *text : { "tallowin://x", "dunmarrow://x", "halvern://x" })
        EXPECT_TRUE(AppLink::parse(QString::fromUtf8(text))->isOurs()) << text;
    // parse keeps the case as written, so "Tallowin" fails here just as the longer "tallowinx"
    // does.
    for (const char *text : { "Tallowin://x", "HALVERN://x", "https://x", "x-other://a", "tallowinx://x" })
        EXPECT_FALSE(AppLink::parse(QString::fromUtf8(text))->isOurs()) << text;

    EXPECT_EQ(AppLink::parse("tallowin://settings/capture?token=abc#x")->logName(), "tallowin://settings");
}

}
