/*
 * Creates a randomly named folder on construction and deletes it on destruction.
 */
#include "TestFolder.h"

#include "Brenwick/Support/Uuid.h"

TestFolder::TestFolder()
    : m_path(std::filesystem::temp_directory_path() / ("brenwick-test-" + Brenwick::Uuid::random().text()))
{
    std::filesystem::create_directories(m_path);
}

TestFolder::~TestFolder()
{
    // Takes the error instead of an exception, which must not leave a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}
