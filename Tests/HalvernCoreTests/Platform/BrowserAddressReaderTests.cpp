/*
 * Runs a table of texts, as a browser's address field might show them, through
 * BrowserAddressReader::absoluteAddress and compares each result with the address expected or with
 * none. A text that has a scheme keeps it, while a bare host that qualifies gains https.
 */
#include "HalvernCore/Platform/BrowserAddressReader.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

TEST(BrowserAddressReader, takesOnlyTextThatReadsAsAnAbsoluteAddress)
{
    const struct {
        const char *shown;
        // An expected std::nullopt means the text must be refused. An empty QString would not do
        // instead, since an optional holding one differs from an empty optional.
        std::optional<QString> address;
    } cases[] = {
        {"https://example.com/a?b=c#d", "https://example.com/a?b=c#d"},
        {"  http://localhost:8080/x  ", "http://localhost:8080/x"},
        {"file:///home/me/page.html", "file:///home/me/page.html"},
        {"chrome://settings", "chrome://settings"},
        // Shown without the scheme, as browsers show https addresses.
        {"example.com", "https://example.com"},
        {"news.example.co.uk/story/1", "https://news.example.co.uk/story/1"},
        {"localhost:3000/app", "https://localhost:3000/app"},
        {"192.168.1.10:8080", "https://192.168.1.10:8080"},
        {"[::1]:8000/", "https://[::1]:8000/"},
        {"b\u00fccher.example/k", "https://b\u00fccher.example/k"},
        // Search words, browser pages and what is not a location.
        {"weather tomorrow", std::nullopt},
        {"example", std::nullopt},
        {"me@example.com", std::nullopt},
        {"about:config", std::nullopt},
        {"javascript://alert(1)", std::nullopt},
        {"data://text/plain,x", std::nullopt},
        {"https://", std::nullopt},
        {"https:///path", std::nullopt},
        {"version 1.2", std::nullopt},
        {"1.2", std::nullopt},
        {"", std::nullopt},
    };
    // The failing text is printed and the loop goes on, so one run shows every row that is wrong.
    for (const auto &testCase : cases)
        EXPECT_EQ(BrowserAddressReader::absoluteAddress(QString::fromUtf8(testCase.shown)), testCase.address)
            << testCase.shown;
}
