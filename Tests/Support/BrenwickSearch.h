#pragma once

// What brenwick's search_files finds in a library, through the built program, for the tests
// that hold the app's searches and brenwick's to the same answers. A test that includes this
// is given the program's path as BRENWICK_EXECUTABLE.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

// The file names search_files gives for a query, sorted; a failure as one line that says so.
inline QStringList brenwickFinds(const QString &libraryPath, const QString &query)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TALLOWIN_DB"), libraryPath);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(BRENWICK_EXECUTABLE), {});
    const QJsonObject request{ { "jsonrpc", "2.0" }, { "id", 1 }, { "method", "tools/call" },
        { "params",
            QJsonObject{ { "name", "search_files" }, { "arguments", QJsonObject{ { "query", query } } } } } };
    process.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(10000))
            return { "no reply from brenwick" };
    }
    const QJsonObject result = QJsonDocument::fromJson(process.readLine()).object()["result"].toObject();
    process.closeWriteChannel();
    if (!process.waitForFinished(5000))
        process.kill();
    const QString text = result["content"].toArray().at(0).toObject()["text"].toString();
    if (result["isError"].toBool())
        return { "tool error: " + text };
    QStringList found;
    for (const QJsonValue &hit : QJsonDocument::fromJson(text.toUtf8()).object()["results"].toArray())
        found << hit.toObject()["name"].toString();
    if (found.isEmpty() && !text.contains("\"results\""))
        return { "unexpected reply: " + text };
    found.sort();
    return found;
}
