/*
 * Checks the ini store from file to memory and back. Constructing a TFastIni loads the named file,
 * edits change only the lines in memory, and UpdateFile replaces the file with them. Most tests
 * compare the whole store as a list of lines, so that a stray or lost line shows up as well as a
 * wrong value. The rest cover files that are absent, unreadable or too large, saves that fail, and
 * texts the line format cannot hold. Tests that touch the disk work in a temporary directory,
 * apart from the one that needs a special system file.
 */
#include "FastIni/TFastIni.h"

#include "TestFiles.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <system_error>

namespace zemra {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Takes the store as lines in file order: header, entries, then an empty line closing each
// section.
std::vector<std::string> ImageOf(const TFastIni& ini) {
    std::vector<std::string> image;
    ini.GetStrings(image);
    return image;
}

struct Read {
    const char* section;
    const char* ident;
    std::optional<std::string> value; // nullopt: the default comes back
};

// One file as bytes, the lines the store should hold after loading it, and lookups to try on them.
struct SyntaxCase {
    const char* name;
    std::string file;
    std::vector<std::string> image;
    std::vector<Read> reads;
};

// "[A]\r\nk=v\r\n" as UTF-16 with a byte-order mark; v holds a-umlaut, the euro sign and U+1F600.
std::string Utf16File(bool bigEndian) {
    // U+1F600 does not fit 16 bits and takes a surrogate pair, which the reader has to join into
    // one four-byte UTF-8 sequence.
    const std::vector<char16_t> units = {u'[',   u'A',   u']',   u'\r',  u'\n', u'k', u'=',
                                         0x00E4, 0x20AC, 0xD83D, 0xDE00, u'\r', u'\n'};
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t u : units) {
        const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// The value of Utf16File in UTF-8, the form the store is expected to hold whatever the file's
// encoding.
const std::string Umlauts = "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80";

// Repeated sections and keys are all kept in the image, but a lookup finds the last one. Comment
// lines, blank lines and lines before the first header are dropped on loading, so a load followed
// by a save loses them. Trimming covers blanks and control codes below the blank, but not 0x7F. A
// line with only one of the two brackets is an ordinary line, while [] is a section with an empty
// name.
TEST(TFastIni, ReadsTheFileSyntax) {
    const SyntaxCase cases[] = {
        {"repeated section",
         "[A]\r\nx=1\r\n[A]\r\nx=2\r\n",
         {"[A]", "x=1", "", "[A]", "x=2", ""},
         {{"A", "x", "2"}}},
        {"repeated key", "[A]\nx=1\nx=2\n", {"[A]", "x=1", "x=2", ""}, {{"A", "x", "2"}}},
        {"case matters",
         "[Sec]\nKey=1\n[sec]\nkey=2\n",
         {"[Sec]", "Key=1", "", "[sec]", "key=2", ""},
         {{"Sec", "Key", "1"},
          {"sec", "key", "2"},
          {"Sec", "key", std::nullopt},
          {"SEC", "Key", std::nullopt}}},
        {"trimmed around =", "[A]\n  k   =   v  w  \n", {"[A]", "k=v  w", ""}, {{"A", "k", "v  w"}}},
        {"control codes trimmed",
         "\t[ A ]\x01\n\x1f k=v\x7f\t\n",
         {"[A]", "k=v\x7f", ""},
         {{"A", "k", "v\x7f"}}},
        {"comments and lines before the first header",
         "x=0\nbefore\n[A]\n; note\n  ;y=1\na=1 ; kept\n",
         {"[A]", "a=1 ; kept", ""},
         {{"A", "a", "1 ; kept"}, {"A", "y", std::nullopt}, {"A", ";y", std::nullopt}}},
        {"hash is no comment", "[A]\n#x=1\n", {"[A]", "#x=1", ""}, {{"A", "#x", "1"}}},
        {"raw line", "[A]\nabc\n", {"[A]", "abc", ""}, {{"A", "abc", std::nullopt}}},
        {"empty value", "[A]\nv=\n", {"[A]", "v=", ""}, {{"A", "v", ""}}},
        {"value holding =", "[A]\nk = a=b\n", {"[A]", "k=a=b", ""}, {{"A", "k", "a=b"}}},
        {"empty name and broken header",
         "[]\nx=1\n[abc\n[B]\n[abc\nz]\n",
         {"[]", "x=1", "[abc", "", "[B]", "[abc", "z]", ""},
         {{"", "x", "1"}, {"abc", "z", std::nullopt}}},
        {"CR, LF and CR LF, no final break",
         "[A]\rx=1\r\ny=2\n\n\rz=3",
         {"[A]", "x=1", "y=2", "z=3", ""},
         {{"A", "x", "1"}, {"A", "z", "3"}}},
        {"UTF-8 mark",
         "\xEF\xBB\xBF[A]\r\nk=" + Umlauts + "\r\n",
         {"[A]", "k=" + Umlauts, ""},
         {{"A", "k", Umlauts}}},
        {"UTF-16 LE mark", Utf16File(false), {"[A]", "k=" + Umlauts, ""}, {{"A", "k", Umlauts}}},
        {"UTF-16 BE mark", Utf16File(true), {"[A]", "k=" + Umlauts, ""}, {{"A", "k", Umlauts}}},
        {"8-bit text without a mark",
         "[A]\nk=" + Umlauts,
         {"[A]", "k=" + Umlauts, ""},
         {{"A", "k", Umlauts}}},
        {"only comments", "; nothing\n\n", {}, {}},
    };
    TempDir dir;
    const std::string file = dir.File("syntax.ini");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(file, c.file);
        // Has to come after the write, as the file is read on construction.
        TFastIni ini(file);
        EXPECT_EQ(ImageOf(ini), c.image);
        // The default is a text no case stores, which tells a missing key from one with an empty
        // value.
        for (const auto& r : c.reads)
            EXPECT_EQ(ini.ReadString(r.section, r.ident, "<default>"), r.value.value_or("<default>"))
                << r.section << "." << r.ident;
    }
}

TEST(TFastIni, EditingOperations) {
    TFastIni ini("");
    // Loads three sections: A with x=1, raw and y=2, then B, then a second A with x=4 and x=5.
    // Lookups of A see only the last.
    ini.SetStrings({"[A]", "x=1", "raw", "y=2", "[B]", "z=3", "[A]", "x=4", "x=5"});
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"A", "B", "A"}));
    EXPECT_EQ(ini.ReadSection("A"), (std::vector<std::string>{"x", "x"}));
    EXPECT_EQ(ini.ReadSectionValues("A"), (std::vector<std::string>{"x=4", "x=5"}));
    EXPECT_TRUE(ini.SectionExists("B"));
    EXPECT_TRUE(ini.ValueExists("A", "x"));
    EXPECT_FALSE(ini.ValueExists("A", "y")); // it sits in the first A, which the lookup never finds

    ini.DeleteKey("A", "x"); // the last x
    EXPECT_EQ(ini.ReadString("A", "x", ""), "4");
    ini.DeleteKey("A", "x"); // the section is left empty and goes
    // With the second A gone, the first one is found again, and its y with it.
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"A", "B"}));
    // A raw line has no key and is listed as an empty name, which keeps the list in step with the
    // lines.
    EXPECT_EQ(ini.ReadSection("A"), (std::vector<std::string>{"x", "", "y"}));
    EXPECT_EQ(ini.ReadString("A", "y", ""), "2");

    ini.EraseSection("B");
    // Erasing or deleting what is not there changes nothing and raises no error.
    ini.EraseSection("missing");
    ini.DeleteKey("missing", "x");
    EXPECT_FALSE(ini.SectionExists("B"));
    EXPECT_TRUE(ini.ReadSection("B").empty());
    EXPECT_TRUE(ini.ReadSectionValues("B").empty());

    ini.WriteString("C", "k", "1");
    // Writing an existing key adds a line and does not replace the old one; reads give 2 because
    // the last line wins.
    ini.WriteString("C", "k", "2");
    ini.WriteRawString("C", "free text");
    EXPECT_EQ(ini.ReadString("C", "k", ""), "2");
    // Adds a second C even though one exists. Being the last, it hides the first, so k now reads
    // as missing.
    ini.AddSection("C");
    EXPECT_EQ(ini.ReadString("C", "k", "none"), "none");
    EXPECT_EQ(ImageOf(ini), (std::vector<std::string>{"[A]", "x=1", "raw", "y=2", "", "[C]", "k=1", "k=2",
                                                      "free text", "", "[C]", ""}));
}

TEST(TFastIni, UpdateFileWritesTheImageWithCrLf) {
    TempDir dir;
    const std::string file = dir.File("out.ini");
    // The old content has a byte-order mark, a comment and bare LF breaks, none of which may
    // survive the save.
    WriteBytes(file, "\xEF\xBB\xBF; old\n[Old]\nq=1\n");
    TFastIni ini(file);
    ini.Clear();
    ini.WriteString("A", "x", "1");
    ini.WriteString("A", "x", "2");
    ini.AddSection("Empty");
    ini.UpdateFile();
    EXPECT_EQ(ReadBytes(file), "[A]\r\nx=1\r\nx=2\r\n\r\n[Empty]\r\n\r\n");
    // The save may leave no helper file behind in the directory.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out.ini"});

    TFastIni reread(file);
    EXPECT_EQ(reread.ReadString("A", "x", ""), "2");
}

// A store without sections is saved as no file at all, not as an empty one.
TEST(TFastIni, UpdateFileOfAnEmptyStoreDeletesTheFile) {
    TempDir dir;
    const std::string file = dir.File("gone.ini");
    WriteBytes(file, "[A]\nx=1\n");
    TFastIni ini(file);
    ini.Clear();
    ini.UpdateFile();
    EXPECT_FALSE(fs::exists(file));
    ini.UpdateFile(); // nothing to delete: no error
    EXPECT_TRUE(dir.Entries().empty());
}

// An empty name, an absent file and a directory all load as an empty store, without an exception.
TEST(TFastIni, MissingFileOrDirectoryGivesAnEmptyStore) {
    TempDir dir;
    for (const std::string& name : {std::string(), dir.File("absent.ini"), dir.Path.string()}) {
        TFastIni ini(name);
        EXPECT_TRUE(ini.ReadSections().empty()) << name;
    }
}

TEST(TFastIni, FileThatCannotBeReadRaises) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a file that opens but cannot be read, as /proc/self/mem on Linux";
#endif
    // Exists and opens, but every read fails (root may read any file, so permissions cannot show this).
    try {
        TFastIni ini("/proc/self/mem");
        FAIL() << "no error raised";
    } catch (const EIniFileError& e) {
        EXPECT_EQ(e.FileName(), "/proc/self/mem");
        EXPECT_NE(std::string(e.what()).find("/proc/self/mem"), std::string::npos);
    }
}

// Each case fails at another stage. The folder of missing/x.ini does not exist, so nothing can be
// created. The name taken belongs to a directory, so the data can be written but not put in its
// place. The size limit breaks off the write itself.
TEST(TFastIni, FailedUpdateRaisesWithTheFileAndTheReason) {
    TempDir dir;
    fs::create_directory(dir.Path / "taken");
    const struct {
        std::string target;
        bool diskFull;
        std::string reason;
    } cases[] = {
        {dir.File("missing/x.ini"), false,
         "cannot create file (" + std::generic_category().message(ENOENT) + ")"},
        {dir.File("taken"), false, "cannot replace file (" + std::generic_category().message(EISDIR) + ")"},
        {dir.File("full.ini"), true, "cannot write file (" + std::generic_category().message(EFBIG) + ")"},
    };
    for (const auto& c : cases) {
        TFastIni ini("");
        // A hundred entries make over 600 bytes of text, enough to run into the limit of 64 set
        // below.
        for (int i = 0; i < 100; ++i)
            ini.WriteInteger("A", "k" + std::to_string(i), i);
        // Changes only the target name; without a reload the entries just written stay.
        ini.Rename(c.target, false);
#ifdef _WIN32
        if (c.diskFull)
            continue; // no file size limit to make a full disk
#else
        // Declared outside the if so that the limit is still in force when UpdateFile runs, and
        // engaged only for the case that needs it.
        std::optional<testing::FileSizeLimit> diskFull;
        if (c.diskFull)
            diskFull.emplace(64);
#endif
        try {
            ini.UpdateFile();
            ADD_FAILURE() << c.target << ": no error raised";
        } catch (const EIniFileError& e) {
            EXPECT_EQ(e.FileName(), c.target);
            EXPECT_EQ(e.Reason(), c.reason);
            EXPECT_NE(std::string(e.what()).find(c.target), std::string::npos);
        }
    }
    // Failed saves leave no partial or helper file; only the directory made above remains.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"taken"});
}

TEST(TFastIni, RenameWithReloadReadsTheOtherFile) {
    TempDir dir;
    WriteBytes(dir.File("one.ini"), "[A]\nx=1\n");
    WriteBytes(dir.File("two.ini"), "[A]\nx=2\n");
    TFastIni ini(dir.File("one.ini"));
    // The first rename keeps the values of one.ini under the new name. Only the second, with
    // reload, replaces them with those of two.ini.
    ini.Rename(dir.File("two.ini"), false);
    EXPECT_EQ(ini.ReadString("A", "x", ""), "1");
    ini.Rename(dir.File("two.ini"), true);
    EXPECT_EQ(ini.ReadString("A", "x", ""), "2");
    EXPECT_EQ(ini.FileName(), dir.File("two.ini"));
}

} // namespace
} // namespace zemra

namespace zemra {
namespace {

// Every entry is one line, so a text that breaks the line or changes its kind would read back as
// something else. The first value would end at /tmp/a and open a new section, the key ;k would
// vanish as a comment, and [k=v] would become a header.
TEST(TFastIni, RefusesWhatWouldNotReadBackAsTheLineWritten) {
    const struct {
        const char* name;
        std::string section, ident, value;
    } cases[] = {
        {"LF in a value", "Zemra", "FixturePath", "/tmp/a\n[Zemra]"},
        {"CR in a value", "Zemra", "k", "a\rb"},
        {"NUL in a value", "Zemra", "NamePrefix", std::string("a\0b", 3)},
        {"LF in a key", "Zemra", "k\nx", "v"},
        {"= in a key", "Zemra", "a=b", "v"},
        {"key read as a comment", "Zemra", ";k", "v"},
        {"line read as a section", "Zemra", "[k", "v]"},
        {"LF in a section", "Ze\nmra", "k", "v"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFastIni ini("settings.ini");
        ini.WriteString("Zemra", "kept", "1");
        EXPECT_THROW(ini.WriteString(c.section, c.ident, c.value), EIniFileError);
        if (c.ident.find('=') == std::string::npos) { // a raw line may hold any number of "="
            // The same line put together by hand must be refused too, so the raw write is no way
            // around the check.
            EXPECT_THROW(ini.WriteRawString(c.section, c.ident + "=" + c.value), EIniFileError);
        }
        // A refusal comes before any change: neither the line nor a new section for it is left in
        // the store.
        EXPECT_EQ(ImageOf(ini), (std::vector<std::string>{"[Zemra]", "kept=1", ""}));
    }
    TFastIni ini("");
    // The explicit length keeps the NUL in the string; built from the literal alone it would end
    // after the a.
    EXPECT_THROW(ini.AddSection(std::string("a\0", 2)), EIniFileError);
    // A tab within a value does not break the line and is kept.
    ini.WriteString("S", "tab", "a\tb");
    ini.WriteRawString("S", "raw line with = and ] inside");
    EXPECT_EQ(ini.ReadString("S", "tab", ""), "a\tb");
}

TEST(TFastIni, RefusesAFileOverTheSizeLimitAtOnce) {
    TempDir dir;
    const std::string name = dir.File("big.ini");
    WriteBytes(name, "[A]\r\nk=1\r\n");
    fs::resize_file(name, TFastIni::MaxFileSize + 1); // sparse: no time spent writing
    // The size is refused on construction, so no store exists whose save could overwrite the large
    // file.
    try {
        TFastIni ini(name);
        FAIL() << "no error raised";
    } catch (const EIniFileError& e) {
        EXPECT_EQ(e.FileName(), name);
        EXPECT_EQ(e.Reason(), "file is larger than the limit of 1 MiB");
    }
    // The limit itself is still allowed. The file is now the short text followed by zero bytes,
    // and k must still read as 1.
    fs::resize_file(name, TFastIni::MaxFileSize);
    EXPECT_EQ(TFastIni(name).ReadString("A", "k", ""), "1");
}

} // namespace
} // namespace zemra
