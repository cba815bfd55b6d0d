/*
 * Takes a list through its life in a scratch directory: ListOutput fills test.tmp, close() returns
 * a record of what was written, and replace_result_list uses that record to put the file in place
 * as test.lst. The names are relative, so these tests change the working directory before they
 * open a list. Other tests put foreign files, directories or altered bytes under those names,
 * where the record has to tell them apart. The last two cover the checksum and the register of
 * files to remove at a fatal end.
 */
#include "lib/list_checksum.hpp"
#include "lib/list_output.hpp"
#include "lib/platform_mapping_guard.hpp"
#include "support/run_program.hpp"
#include "support/working_directory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using listtools::ListOutput;
using testing_support::ScopedWorkingDirectory;
using testing_support::TempDir;

TEST(ListOutput, ReplacesTheResultListOnlyWhenComplete)
{
    TempDir dir;
    ScopedWorkingDirectory in_dir(dir.path());
    dir.write("test.lst", "old\r\n");
    {
        // The scope ends without close(), so the destructor sees an unfinished list and removes
        // it.
        ListOutput out("test");
        out.write("partial\n");
    }
    EXPECT_FALSE(dir.exists("test.tmp")) << "an unfinished pass leaves no temporary list";
    EXPECT_EQ(dir.read("test.lst"), "old\r\n");
    listtools::WrittenList written;
    {
        ListOutput out("test");
        out.write("new\n");
        // The record is kept outside the scope because the replacement happens after the writer is
        // gone.
        written = out.close();
    }
    listtools::replace_result_list("test", written);
    EXPECT_EQ(dir.read("test.lst"), "new\r\n");
    EXPECT_FALSE(dir.exists("test.tmp"));
}

TEST(ListOutput, TheRenameFailsWhenTheResultCannotBeRemoved)
{
    TempDir dir;
    ScopedWorkingDirectory in_dir(dir.path());
    // A file cannot be renamed over a directory, so this makes the last step fail after the list
    // itself was completed.
    std::filesystem::create_directory(dir.path() / "test.lst");
    listtools::WrittenList written;
    {
        ListOutput out("test");
        out.write("new\n");
        written = out.close();
    }
    EXPECT_THROW(listtools::replace_result_list("test", written), listtools::RenameError);
    EXPECT_EQ(dir.read("test.tmp"), "new\r\n") << "the new result waits under the temporary name";
}

TEST(ListOutput, FailsToOpenWhereNoFileCanBeCreated)
{
    TempDir dir;
    ScopedWorkingDirectory in_dir(dir.path());
    // A directory already holds the temporary name, so the constructor throws, and it must not
    // clear the directory away first.
    std::filesystem::create_directory(dir.path() / "test.tmp");
    EXPECT_THROW(ListOutput("test"), listtools::OutputOpenError);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "test.tmp"));
}

namespace {

// Writes one complete list and returns its record. The checksum is asked for before the first
// write, so that it covers the text from its first byte.
listtools::WrittenList write_list(const std::string& text)
{
    ListOutput out("test");
    out.writer().take_checksum();
    out.write(text);
    return out.close();
}

} // namespace

TEST(ListOutput, LeavesAFileThatAnotherProgramPutUnderTheTemporaryName)
{
    TempDir dir;
    ScopedWorkingDirectory in_dir(dir.path());
    dir.write("test.lst", "old\r\n");
    listtools::WrittenList written = write_list("new\n");
    // Created while test.tmp still exists, so the two are distinct files; the rename then swaps
    // which one the temporary name leads to. The record must notice this although the name is
    // unchanged.
    dir.write("other", "other\r\n");
    std::filesystem::rename(dir.path() / "other", dir.path() / "test.tmp");
    EXPECT_THROW(listtools::replace_result_list("test", written), listtools::TemporaryListReplaced);
    EXPECT_EQ(dir.read("test.tmp"), "other\r\n");
    EXPECT_EQ(dir.read("test.lst"), "old\r\n");
    {
        ListOutput out("test");
        out.write("partial\n");
        // The open list moves to another name and a new file takes its old one, so a destructor
        // that went by the name alone would delete the other program's file.
        std::filesystem::rename(dir.path() / "test.tmp", dir.path() / "mine");
        dir.write("test.tmp", "other\r\n");
    }
    EXPECT_EQ(dir.read("test.tmp"), "other\r\n") << "an unfinished pass removes only its own list";
}

TEST(ListOutput, TellsTheListItWroteFromAnyOtherBytesUnderItsName)
{
    TempDir dir;
    ScopedWorkingDirectory in_dir(dir.path());
    // The list has 3145728 x's and a short last line, 3145736 bytes once the two line feeds have
    // become CR LF.
    const std::string text = std::string(3 << 20, 'x') + "\nlast\n";
    listtools::WrittenList written = write_list(text);
    listtools::replace_result_list("test", written);
    EXPECT_TRUE(listtools::is_written_list("test.lst", written));

    const std::string lines = dir.read("test.lst");
    std::string changed = lines;
    changed[1 << 20] = 'y';
    // One variant has the right length but a different byte in the middle, one is empty, and one
    // is a single byte short, so neither length nor content alone would catch them all.
    for (const std::string& bytes : {changed, std::string(), lines.substr(1)}) {
        // Adding std::ios::in keeps the stream from truncating or recreating the file, so it stays
        // the same file and differs in its bytes.
        std::ofstream in_place(dir.path() / "test.lst", std::ios::binary | std::ios::in);
        in_place.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        in_place.close();
        // Writing in place leaves the old tail behind shorter bytes; the resize cuts it off.
        if (bytes.size() < lines.size())
            std::filesystem::resize_file(dir.path() / "test.lst", bytes.size());
        EXPECT_FALSE(listtools::is_written_list("test.lst", written)) << bytes.size();
    }
    std::filesystem::remove(dir.path() / "test.lst");
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
    // plain open would hang the test.
    ASSERT_EQ(::mkfifo((dir.path() / "test.lst").c_str(), 0600), 0);
    EXPECT_FALSE(listtools::is_written_list("test.lst", written)) << "a FIFO, never waited on";
}

TEST(ListChecksum, IsTheSameForAnySplitAndAgreesWithThePlainVersion)
{
    const std::string check = "123456789";
    // This is the customary CRC-32C check value for the nine digits; it ties the plain version to
    // the standard before the other version is compared with it.
    EXPECT_EQ(listtools::list_checksum_plain(0, check.data(), check.size()), 0xe3069283u);
    std::string bytes(100003, '\0');
    std::uint32_t seed = 1;
    for (char& c : bytes) {
        // A fixed seed gives the same bytes in each run. The top byte is used because the low bits
        // of such a generator repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    const std::uint32_t whole = listtools::list_checksum_plain(0, bytes.data(), bytes.size());
    // Splits of 0 and of the full size leave one half empty, which must pass the checksum through
    // unchanged; 1 and 7 start the second half at an odd offset.
    for (std::size_t split : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{4096},
                              std::size_t{65537}, bytes.size()}) {
        std::uint32_t crc = listtools::list_checksum(0, bytes.data(), split);
        crc = listtools::list_checksum(crc, bytes.data() + split, bytes.size() - split);
        EXPECT_EQ(crc, whole) << split;
    }
}

TEST(FatalEndFiles, KeepsEveryFileRegisteredHoweverMany)
{
    listtools::platform::FatalEndFiles files;
    std::vector<std::string> added;
    for (int k = 0; k < 11; ++k) {
        added.push_back("partial" + std::to_string(k) + ".tmp");
        files.add(added.back());
    }
    files.forget(added[5]);
    std::vector<std::string> removed;
    // No order of removal is promised, so both lists are sorted before they are compared.
    files.remove_all([&](const char* path) { removed.emplace_back(path); });
    added.erase(added.begin() + 5);
    std::sort(removed.begin(), removed.end());
    std::sort(added.begin(), added.end());
    EXPECT_EQ(removed, added);
    // A name of 5000 characters is refused with an exception instead of being registered in a
    // shortened form.
    EXPECT_THROW(files.add(std::string(5000, 'a')), std::length_error);
}
