#include "HalvernCore/Database/FullTextTerms.h"

#include "HalvernCore/Database/Database.h"
#include "HalvernCore/Database/LibraryMigrations.h"

#include <sqlite3.h>

#include <iterator>

namespace {

const QString termView = QStringLiteral("temp.tallowin_fts_terms");

fts5_api *fullTextApi(sqlite3 *connection)
{
    fts5_api *api = nullptr;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(connection, "SELECT fts5(?1)", -1, &statement, nullptr) == SQLITE_OK) {
        sqlite3_bind_pointer(statement, 1, static_cast<void *>(&api), "fts5_api_ptr", nullptr);
        sqlite3_step(statement);
    }
    sqlite3_finalize(statement);
    return api;
}

int keepToken(void *context, int flags, const char *token, int size, int, int)
{
    // A colocated token is a synonym of the one before; the table's tokenizer makes none.
    if ((flags & FTS5_TOKEN_COLOCATED) == 0)
        static_cast<QList<QByteArray> *>(context)->append(QByteArray(token, size));
    return SQLITE_OK;
}

QString quoted(const QByteArray &term)
{
    QString text = QString::fromUtf8(term);
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The index's words that begin with the prefix, in byte order, at most limit + 1 of them: the
// view seeks to the first word at or after a bound and gives its first entry, so each word
// costs one seek, however many records hold it.
QList<QByteArray> termsBeginning(Database &database, const QByteArray &prefix, int limit)
{
    // The bound is bound as bytes: a text from a QString could not end in the NUL byte below.
    Statement next
        = database.prepare(QStringLiteral("SELECT term FROM %1 WHERE term >= CAST(? AS TEXT) LIMIT 1").arg(termView));
    QList<QByteArray> terms;
    QByteArray bound = prefix;
    while (terms.size() <= limit) {
        next.reset();
        next.bindBlob(1, bound);
        if (!next.step())
            break;
        const QByteArray term = next.blob(0);
        if (!term.startsWith(prefix) || (!terms.isEmpty() && term <= terms.last()))
            break;
        terms.append(term);
        // The least text after the word: the word itself with a NUL byte.
        bound = term + '\0';
    }
    return terms;
}

} // namespace

namespace FullTextTerms {

void addTermView(Database &database)
{
    database.execute(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS %1 USING fts5vocab(main, screenshots_fts, instance)")
                         .arg(termView));
}

QList<QByteArray> tokens(Database &database, const QString &word)
{
    fts5_api *api = fullTextApi(database.handle());
    void *tokenizerContext = nullptr;
    fts5_tokenizer methods{};
    if (!api || api->xFindTokenizer(api, LibraryMigrations::fullTextTokenizer, &tokenizerContext, &methods) != SQLITE_OK)
        return {};
    Fts5Tokenizer *tokenizer = nullptr;
    const char **arguments = const_cast<const char **>(LibraryMigrations::fullTextTokenizerArguments);
    if (methods.xCreate(tokenizerContext, arguments, int(std::size(LibraryMigrations::fullTextTokenizerArguments)),
                        &tokenizer)
        != SQLITE_OK)
        return {};
    QList<QByteArray> found;
    const QByteArray text = word.toUtf8();
    const int result = methods.xTokenize(tokenizer, &found, FTS5_TOKENIZE_QUERY | FTS5_TOKENIZE_PREFIX, text.constData(),
                                         int(text.size()), keepToken);
    methods.xDelete(tokenizer);
    return result == SQLITE_OK ? found : QList<QByteArray>();
}

std::optional<QString> pattern(Database &database, const QStringList &words)
{
    QStringList parts;
    for (const QString &word : words) {
        const QString prefixPhrase = QLatin1Char('"') + word + QStringLiteral("\"*");
        // A word of several tokens is a phrase, and one of none is left to FTS5 as it stands.
        const QList<QByteArray> wordTokens = tokens(database, word);
        if (wordTokens.size() != 1) {
            parts.append(prefixPhrase);
            continue;
        }
        const QList<QByteArray> terms = termsBeginning(database, wordTokens.first(), expansionLimit);
        if (terms.isEmpty())
            return std::nullopt;
        if (terms.size() > expansionLimit) {
            parts.append(prefixPhrase);
            continue;
        }
        QStringList alternatives;
        for (const QByteArray &term : terms)
            alternatives.append(quoted(term));
        parts.append(alternatives.size() == 1 ? alternatives.first()
                                              : QLatin1Char('(') + alternatives.join(QStringLiteral(" OR ")) + QLatin1Char(')'));
    }
    return parts.join(QStringLiteral(" AND "));
}

} // namespace FullTextTerms
