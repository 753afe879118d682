#include "HalvernCore/Platform/OllamaAddress.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

TEST(OllamaAddress, readsTheHostAsOllamaDoesAndKeepsOnlyThisComputer)
{
    const struct
    {
        const char *host;
        const char *url; // empty: refused
    } cases[] = {
        {"", "http://127.0.0.1:11434"},
        {"  ", "http://127.0.0.1:11434"},
        {"127.0.0.1", "http://127.0.0.1:11434"},
        {"127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"127.1.2.3:9000", "http://127.1.2.3:9000"},
        {"localhost", "http://127.0.0.1:11434"},
        {"LOCALHOST:3000", "http://127.0.0.1:3000"},
        {"http://localhost", "http://127.0.0.1:80"},
        {"http://127.0.0.1:11434/", "http://127.0.0.1:11434"},
        {"https://127.0.0.1", "https://127.0.0.1:443"},
        {"http://127.0.0.1:8000/ollama", "http://127.0.0.1:8000/ollama"},
        {"[::1]:11434", "http://[::1]:11434"},
        {"::1", "http://[::1]:11434"},
        {"0.0.0.0", "http://127.0.0.1:11434"},
        {"0.0.0.0:11435", "http://127.0.0.1:11435"},
        {"http://user:secret@127.0.0.1:11434", "http://127.0.0.1:11434"},
        {"::ffff:127.0.0.1", "http://127.0.0.1:11434"},
        {"192.168.1.20:11434", ""},
        {"10.0.0.5", ""},
        {"8.8.8.8", ""},
        {"ollama.example.com", ""},
        {"http://gpu-box:11434", ""},
        {"localhost.example.com", ""},
        {"127.0.0.1.example.com", ""},
        {"[2001:db8::1]:11434", ""},
        {"ftp://127.0.0.1", ""},
        {"127.0.0.1:99999", ""},
        {"127.0.0.1:port", ""},
    };
    for (const auto &testCase : cases) {
        const OllamaAddress address = OllamaAddress::fromHost(QString::fromUtf8(testCase.host));
        if (*testCase.url) {
            ASSERT_TRUE(address.url) << testCase.host << ": " << address.refusal.toStdString();
            EXPECT_EQ(address.url->toString(), testCase.url) << testCase.host;
            EXPECT_TRUE(address.refusal.isEmpty()) << testCase.host;
        } else {
            EXPECT_FALSE(address.url) << testCase.host << " became " << address.url->toString().toStdString();
            EXPECT_FALSE(address.refusal.isEmpty()) << testCase.host;
        }
    }
}

TEST(OllamaAddress, namesTheRefusedHostButNeverAPassword)
{
    const OllamaAddress address = OllamaAddress::fromHost("http://me:hunter2@gpu-box.lan:11434");

    EXPECT_FALSE(address.url);
    EXPECT_TRUE(address.refusal.contains("gpu-box.lan")) << address.refusal.toStdString();
    EXPECT_FALSE(address.refusal.contains("hunter2"));
    EXPECT_EQ(OllamaAddress::fromHost("[::1]:8080").shown(), "[::1]:8080");
}
