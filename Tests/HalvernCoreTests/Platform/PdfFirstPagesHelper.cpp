// Opens each PDF given, then reads the first page of every one on a thread of its own, all
// at once: the first pages this process reads. Exits 0 when every page gave its text.
//
//     PdfFirstPagesHelper <pdf>...

#include "HalvernCore/Platform/PdfDocument.h"

#include <atomic>
#include <barrier>
#include <cstdio>
#include <thread>
#include <vector>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <pdf>...\n", argv[0]);
        return 2;
    }
    std::barrier start(argc - 1);
    std::atomic<int> unread = 0;
    std::vector<std::thread> readers;
    for (int index = 1; index < argc; ++index) {
        readers.emplace_back([&, path = QString::fromLocal8Bit(argv[index])] {
            const std::optional<PdfDocument> document = PdfDocument::open(path);
            start.arrive_and_wait();
            const std::optional<QString> text = document ? document->pageText(0) : std::nullopt;
            if (!text || text->isEmpty())
                ++unread;
        });
    }
    for (std::thread &reader : readers)
        reader.join();
    if (unread > 0)
        std::fprintf(stderr, "%d of %d pages were not read\n", unread.load(), argc - 1);
    return unread == 0 ? 0 : 1;
}
