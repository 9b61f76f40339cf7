// The INI store reading any bytes as a file, then every typed read of every key it found.
#include "FastIni/TFastIni.h"
#include "FuzzSupport.h"

#include <cmath>
#include <cstdint>

using namespace zemra;
using zemra::fuzz::Check;

namespace {

// Text that does not parse as a float ends the check without a failure, so only values the store
// itself accepts are held to the round trip.
void CheckFloatText(const std::string& text) {
    const std::optional<double> value = ParseIniFloat(text);
    if (!value)
        return;
    Check(std::isfinite(*value), "a float read is finite");
    // What the store writes for it reads back, as the same value to 15 digits.
    const std::optional<double> again = ParseIniFloat(FormatIniFloat(*value));
    Check(again.has_value(), "a written float reads back");
    // The tolerance is relative: for 2.5 the two may differ by 2.5e-14. A value of 0 leaves no
    // room at all, so the comparison has to be <= for an exact 0 to pass.
    Check(std::fabs(*again - *value) <= std::fabs(*value) * 1e-14, "a written float reads back close");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzz::WorkDirectory() / "input.ini";
    fuzz::WriteFile(file, std::string_view(reinterpret_cast<const char*>(data), size));
    TFastIni ini(file.string());

    // The image is taken before anything is deleted below, and the two lists must agree in content
    // and order.
    std::vector<std::string> image;
    ini.GetStrings(image);
    TFastIni again("");
    again.SetStrings(image);
    std::vector<std::string> imageAgain;
    again.GetStrings(imageAgain);
    Check(image == imageAgain, "the file image reads back as itself");

    for (const std::string& section : ini.ReadSections()) {
        Check(ini.SectionExists(section), "a listed section exists");
        ini.ReadSectionValues(section);
        for (const std::string& name : ini.ReadSection(section)) {
            // Only the text is used further. The typed reads drop their results: they are here to
            // run each conversion on text that may fit none of them.
            const std::string text = ini.ReadString(section, name, "");
            ini.ReadInteger(section, name, 0);
            ini.ReadBool(section, name, false);
            ini.ReadFloat(section, name, 0.0);
            ini.ReadDate(section, name, 0.0);
            ini.ReadTime(section, name, 0.0);
            ini.ReadDateTime(section, name, 0.0);
            // Position 1 of three bytes is neither the start nor the end, so a read that rewinds
            // the stream or runs it to its end is noticed.
            TMemoryStream stream{{1, 2, 3}, 1};
            ini.ReadBinaryStream(section, name, stream);
            Check(stream.Position == 1, "the stream position stays");
            CheckFloatText(text);
            ini.ValueExists(section, name);
        }
    }
    if (!ini.ReadSections().empty()) {
        const std::string first = ini.ReadSections().front();
        // The key goes before its section, so both removals have something to work on. front()
        // needs a list that is not empty.
        if (const auto names = ini.ReadSection(first); !names.empty())
            ini.DeleteKey(first, names.front());
        ini.EraseSection(first);
    }
    return 0;
}
