#pragma once

// Where the local model server listens, read from OLLAMA_HOST as Ollama's own tools read it:
// "host", "host:port" or a URL, 127.0.0.1:11434 when empty. Only this computer is ever a
// target: an address in 127.0.0.0/8, ::1 or "localhost" is kept; any other address or name
// is refused without a lookup, since the prompts hold the text of the person's documents.

#include <QString>
#include <QUrl>

#include <optional>

struct OllamaAddress
{
    static constexpr quint16 defaultPort = 11434;

    // The server's base URL, with an IP literal for its host (never a name to look up);
    // none when the address was refused.
    std::optional<QUrl> url;
    // Why the address was refused; empty when it was kept.
    QString refusal;

    static OllamaAddress fromHost(const QString &value);

    // host:port for a log line, without any user name or password written into the URL.
    QString shown() const;
};
