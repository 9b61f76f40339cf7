#include "PartFiles.h"
#include "TestFiles.h"
#include "fileio/FileNames.h"
#include "touchstone/PartFiles.h"
#include "touchstone/TouchstoneReader.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace zemra {
namespace {

using testing::TempDir;
using testing::WriteBytes;

// A library of two capacitors with its own tolerance file holding `ini` (none when empty).
struct Library {
    explicit Library(const std::string& ini) {
        for (const double c : {1e-12, 2.2e-12})
            WriteBytes(dir.Path / ("C" + testing::Exact(c) + ".s2p"),
                       testing::PartFileText({1e9, 2e9}, testing::CapacitorPart(c, 0.4e-9, 0.25), false));
        if (!ini.empty())
            WriteBytes(dir.Path / std::string(LibrarySettingsFileName), ini);
    }
    std::string Folder() const { return NativeFromPath(dir.Path); }
    PartLibrary Scan() const {
        return PartLibrary(Folder(), ElementKind::Capacitor, PartFixture::SeriesThru);
    }
    TempDir dir;
};

TEST(PartLibraryTolerance, IsReadFromTheLibrarysFolder) {
    const struct {
        const char* Ini;
        std::optional<double> Share; // nullopt: no figure
        bool Refused;
    } cases[] = {
        {"", std::nullopt, false},
        {"[Library]\r\nTolerance=8\r\n", 0.08, false},
        {"[Library]\r\nTolerance=0\r\n", 0.0, false},
        {"[Library]\nTolerance = 2.5\n", 0.025, false},
        {"[Library]\r\nOther=1\r\n", std::nullopt, false},
        {"[Library]\r\nTolerance=abc\r\n", std::nullopt, true},
        {"[Library]\r\nTolerance=-1\r\n", std::nullopt, true},
        {"[Library]\r\nTolerance=100\r\n", std::nullopt, true},
        // Names in any case: the figure meant is the figure used.
        {"[library]\r\ntolerance=20\r\n", 0.2, false},
        {"[LIBRARY]\r\nTOLERANCE=20\r\n[Library]\r\nToLeRaNcE=15\r\n", 0.15, false},
        {"[library]\r\ntolerance=20 %\r\n", std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Ini);
        const Library library(c.Ini);
        const PartLibrary scanned = library.Scan();
        // A figure that cannot be used fails only where it is asked for: the parts serve Apply all the same.
        EXPECT_EQ(scanned.Parts().size(), 2u);
        if (!c.Refused) {
            EXPECT_EQ(scanned.Tolerance(), c.Share);
            continue;
        }
        try {
            scanned.Tolerance();
            ADD_FAILURE() << "not refused";
        } catch (const TouchstoneReadError& e) {
            EXPECT_NE(std::string(e.what()).find(std::string(LibrarySettingsFileName)), std::string::npos)
                << e.what();
            EXPECT_NE(std::string(e.what()).find("is not a percentage from 0 to below 100"),
                      std::string::npos);
        }
    }
}

// What the file holds that is not read is named; a file that cannot be read in the figure's place is
// refused where the figure is asked for, never taken as a file without one.
TEST(PartLibraryTolerance, WhatIsNotReadIsNamedAndAFileThatCannotBeReadIsRefused) {
    const Library misspelt("[Library]\r\nTolerence=20\r\n[Libary]\r\nTolerance=20\r\n");
    const PartLibrary scanned = misspelt.Scan();
    EXPECT_EQ(scanned.Tolerance(), std::nullopt);
    const std::string file =
        "\"" + NativeFromPath(misspelt.dir.Path / std::string(LibrarySettingsFileName)) + "\": ";
    EXPECT_EQ(scanned.Warnings(),
              (std::vector<std::string>{
                  file + "Tolerence=20 is not a key of the [Library] section (Tolerance is); it is not read",
                  file + "the section [Libary] is not read (only [Library] is)"}));
    EXPECT_TRUE(Library("[Library]\r\nTolerance=8\r\n").Scan().Warnings().empty());

    std::vector<std::pair<std::string, void (*)(const std::filesystem::path&)>> planted = {
        {"a folder", [](const std::filesystem::path& at) { std::filesystem::create_directory(at); }},
    };
#ifndef _WIN32
    planted.emplace_back("a FIFO",
                         [](const std::filesystem::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); });
    planted.emplace_back("a link to nothing", [](const std::filesystem::path& at) {
        std::filesystem::create_symlink("nowhere", at);
    });
#endif
    for (const auto& [what, plant] : planted) {
        SCOPED_TRACE(what);
        const Library library("");
        plant(library.dir.Path / std::string(LibrarySettingsFileName));
        const PartLibrary refused = library.Scan();
        EXPECT_EQ(refused.Parts().size(), 2u);
        EXPECT_THROW(refused.Tolerance(), FileReadError);
    }
}

// The library read once keeps its figure until its file changes, as it keeps its parts.
TEST(PartLibraryTolerance, AChangedFileIsReadAgain) {
    const Library library("[Library]\r\nTolerance=8\r\n");
    const auto first = CachedPartLibrary(library.Folder(), ElementKind::Capacitor, PartFixture::SeriesThru);
    EXPECT_EQ(first->Tolerance(), 0.08);
    WriteBytes(library.dir.Path / std::string(LibrarySettingsFileName), "[Library]\r\nTolerance=12.5\r\n");
    const auto second = CachedPartLibrary(library.Folder(), ElementKind::Capacitor, PartFixture::SeriesThru);
    EXPECT_EQ(second->Tolerance(), 0.125);
}

} // namespace
} // namespace zemra
