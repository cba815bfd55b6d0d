// FAT images made by mtools, an independent maker of short and long names: the list holds the
// short names mtools gave each file (mshortname), the listing is mdir's, and morival must give
// back the tree the test made.
#include "support/program_case.hpp"
#include "support/run_program.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

std::string morival()
{
    return testing_support::program_from_environment("MORIVAL");
}

bool mtools_installed()
{
    return std::system("command -v mformat mmd mcopy mdir mshortname >/dev/null 2>&1") == 0;
}

// mtools without a configuration of its own, on an image in `dir`, writing UTF-8.
std::string mtools(const testing_support::TempDir& dir, const std::string& command)
{
    return "cd '" + dir.path().string() +
           "' && MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null LC_ALL=C.UTF-8 " + command;
}

std::string output_of(const std::string& command)
{
    std::string out;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        EXPECT_EQ(::pclose(pipe), 0) << command;
    }
    return out;
}

// A tree of names that test the short and long columns: blanks, a leading blank, accents,
// names that collide in their first six characters, lower-case 8.3 names, a deep path. Paths
// in UTF-8 as on the image, and as morival writes them by default (code page 850) and under
// /noANSItoASCII (Windows-1252).
struct TreeFile {
    std::string on_image;
    std::string code_page_850;
    std::string windows_1252;
};

const std::vector<std::string> directories = {"Program Files",
                                              "Program Files/Sub dir",
                                              "Program Files/Sub dir/Deep one",
                                              "Program Files/Sub dir/Deep one/Deeper two",
                                              "Program Files/Sub dir/Deep one/Deeper two/Último",
                                              "docs"};

std::vector<TreeFile> tree_files()
{
    std::vector<TreeFile> files = {
        {"Program Files/Read me first.txt", "Program Files\\Read me first.txt",
         "Program Files\\Read me first.txt"},
        {"CONFIG.SYS", "CONFIG.SYS", "CONFIG.SYS"},
        {"readme.txt", "readme.txt", "readme.txt"},
        {"docs/letter.doc", "docs\\letter.doc", "docs\\letter.doc"},
        {" leading blank.txt", " leading blank.txt", " leading blank.txt"},
        {"two  blanks inside.txt", "two  blanks inside.txt", "two  blanks inside.txt"},
        {"Café au lait.txt", "Caf\x82 au lait.txt", "Caf\xE9 au lait.txt"},
        {"Übersicht.doc",
         "\x9A"
         "bersicht.doc",
         "\xDC"
         "bersicht.doc"},
        {"Program Files/Sub dir/Deep one/Deeper two/Último/at the bottom.txt",
         "Program Files\\Sub dir\\Deep one\\Deeper two\\\xE9ltimo\\at the bottom.txt",
         "Program Files\\Sub dir\\Deep one\\Deeper two\\\xDAltimo\\at the bottom.txt"},
    };
    for (char k = '1'; k <= '7'; ++k) {
        std::string name = std::string("Program Files/Long name number ") + k + ".txt";
        std::string windows = std::string("Program Files\\Long name number ") + k + ".txt";
        files.push_back({name, windows, windows});
    }
    return files;
}

} // namespace

TEST(MtoolsListing, AnMdirListingGivesBackTheTreeOnTheImage)
{
    if (!mtools_installed())
        GTEST_SKIP() << "mtools is not installed";
    testing_support::TempDir dir;
    dir.write("content.txt", "x\n");
    ASSERT_EQ(std::system(mtools(dir, "mformat -C -f 1440 -i image.img ::").c_str()), 0);
    for (const std::string& d : directories)
        ASSERT_EQ(std::system(mtools(dir, "mmd -i image.img '::/" + d + "'").c_str()), 0) << d;
    std::vector<TreeFile> files = tree_files();
    std::string list;
    for (const TreeFile& f : files) {
        ASSERT_EQ(
            std::system(
                mtools(dir, "mcopy -i image.img content.txt '::/" + f.on_image + "'").c_str()),
            0)
            << f.on_image;
        std::string short_path =
            output_of(mtools(dir, "mshortname -i image.img '::/" + f.on_image + "'"));
        ASSERT_EQ(short_path.substr(0, 3), "::/") << f.on_image;
        short_path.replace(0, 2, "C:");
        for (char& c : short_path)
            if (c == '/')
                c = '\\';
        list += short_path;
    }
    std::string listing = output_of(mtools(dir, "mdir -/ -a -i image.img ::"));
    ASSERT_NE(listing.find("LONGNA~6"), std::string::npos);
    dir.write("list.txt", list);
    dir.write("dir.txt", listing);

    struct Form {
        std::vector<std::string> options;
        std::string TreeFile::*path;
    };
    const Form forms[] = {{{}, &TreeFile::code_page_850},
                          {{"/pro"}, &TreeFile::code_page_850},
                          {{"/noANSItoASCII"}, &TreeFile::windows_1252}};
    for (const Form& form : forms) {
        std::vector<std::string> args = {"list.txt", "dir.txt"};
        args.insert(args.end(), form.options.begin(), form.options.end());
        testing_support::ProgramRun run = testing_support::run_program(morival(), args, dir.path());
        EXPECT_EQ(run.exit_code, 0);
        std::vector<std::string> expected;
        for (const TreeFile& f : files)
            expected.push_back(f.*form.path);
        expected.push_back("");
        EXPECT_EQ(dir.read("morival.lst"), testing_support::crlf(expected))
            << (form.options.empty() ? "" : form.options[0]);
        EXPECT_EQ(run.err, " Lines of " + std::to_string(files.size() + 1) +
                               " lines complete: " + std::to_string(files.size() + 1));
    }
}
