#include "packer/config.h"

#include <toml++/toml.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "packer/gbk.h"
#include "packer/markers.h"
#include "packer/names.h"

namespace gbsetup::packer {
namespace fs = std::filesystem;
namespace {

ByteBuffer toBuffer(const std::string& s) { return ByteBuffer(s.begin(), s.end()); }

bool readWholeFile(const fs::path& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    bytes = s.str();
    return !in.bad();
}

class ConfigReader {
public:
    ConfigReader(std::string file, const toml::table& table) : file_(std::move(file)), table_(table) {
        base_ = fs::u8path(file_).parent_path();
    }

    bool fail(const std::string& key, const std::string& what) {
        error_ = file_ + ": " + key + ": " + what;
        return false;
    }
    const std::string& error() const { return error_; }
    fs::path resolve(const std::string& p) const { return base_ / fs::u8path(p); }

    // Rejects keys the packer does not know, so a misspelt key is not silently ignored.
    bool onlyKnownKeys(const toml::table& t, const std::set<std::string>& known, const std::string& prefix) {
        for (const auto& [key, value] : t) {
            if (!known.count(std::string(key.str())))
                return fail(prefix + std::string(key.str()), "is not a known key");
        }
        return true;
    }

    // A string value; absent gives `present` false.
    bool string(const toml::table& t, const std::string& key, const std::string& shownKey, std::string& value,
                bool& present) {
        const toml::node* node = t.get(key);
        present = node != nullptr;
        if (!node) return true;
        if (!node->is_string()) return fail(shownKey, "must be a string");
        value = node->as_string()->get();
        return true;
    }

    bool gbk(const std::string& key, const std::string& utf8, std::string& out) {
        std::string why;
        if (!utf8ToGbk(utf8, out, why)) return fail(key, why);
        const std::string problem = textProblem(out);
        if (!problem.empty()) return fail(key, problem);
        if (const char* marker = packageMarkerIn(reinterpret_cast<const std::uint8_t*>(out.data()), out.size()))
            return fail(key, "holds the package marker \"" + gbkToUtf8(marker) + "\", which would break the package");
        return true;
    }

    // A text given inline as `key` or read from the file named by `key_file`.
    bool text(const std::string& key, bool multiLine, std::string& gbkOut) {
        std::string inline_, fileName;
        bool hasInline, hasFile;
        if (!string(table_, key, key, inline_, hasInline) ||
            !string(table_, key + "_file", key + "_file", fileName, hasFile))
            return false;
        if (hasInline && hasFile) return fail(key, "is given both inline and as " + key + "_file");
        std::string utf8 = inline_;
        std::string shownKey = key;
        if (hasFile) {
            const fs::path path = resolve(fileName);
            shownKey = key + "_file (" + path.u8string() + ")";
            if (!readWholeFile(path, utf8)) return fail(key + "_file", "cannot read " + path.u8string());
            if (utf8.compare(0, 3, "\xEF\xBB\xBF") == 0) utf8.erase(0, 3);
            while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r')) utf8.pop_back();
        }
        if (multiLine) utf8 = normaliseLineBreaks(utf8);
        return gbk(shownKey, utf8, gbkOut);
    }

    bool picture(const std::string& key, const char* kind, bool (*accepts)(const std::string&), ByteBuffer& out) {
        std::string name;
        bool present;
        if (!string(table_, key, key, name, present)) return false;
        if (!present) return true;
        const fs::path path = resolve(name);
        std::string bytes;
        if (!readWholeFile(path, bytes)) return fail(key, "cannot read " + path.u8string());
        if (!accepts(bytes)) return fail(key, path.u8string() + " is not " + kind);
        out = toBuffer(bytes);
        return true;
    }

    const toml::table& table() const { return table_; }

private:
    std::string file_;
    const toml::table& table_;
    fs::path base_;
    std::string error_;
};

bool isIco(const std::string& b) { return b.size() >= 22 && b.compare(0, 4, std::string("\0\0\1\0", 4)) == 0; }

bool isCoverPicture(const std::string& b) {
    return (b.size() > 54 && b.compare(0, 2, "BM") == 0) || b.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 ||
           b.compare(0, 3, "\xFF\xD8\xFF") == 0;
}

bool isWebAddress(const std::string& s) {
    if (s.compare(0, 7, "http://") != 0 && s.compare(0, 8, "https://") != 0) return false;
    for (unsigned char c : s)
        if (c <= 0x20 || c == 0x7F || c == '"') return false;
    return true;
}

}  // namespace

std::string normaliseLineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "\r\n";
        } else if (text[i] == '\n') {
            out += "\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

namespace {

bool readConfig(ConfigReader& r, const toml::table& table, const std::string& sourceOverride, PackConfig& c) {
    if (!r.onlyKnownKeys(table,
                         {"name", "source", "layout", "licence_title", "licence_title_file", "licence_text",
                          "licence_text_file", "install_title", "install_title_file", "install_text",
                          "install_text_file", "icon", "cover", "run_after_install", "processes_to_end",
                          "error_web_page", "shortcut"},
                         ""))
        return false;

    PackageFields& f = c.fields;
    std::string utf8;
    bool present;

    if (!r.string(table, "name", "name", utf8, present)) return false;
    if (!present) return r.fail("name", "is missing: the software's name is required");
    if (!r.gbk("name", utf8, c.softwareNameGbk)) return false;
    if (const std::string p = softwareNameProblem(c.softwareNameGbk); !p.empty())
        return r.fail("name", gbkToUtf8(p));
    f[Field::SoftwareName] = toBuffer(c.softwareNameGbk);

    if (!sourceOverride.empty()) {
        c.source = sourceOverride;
    } else {
        if (!r.string(table, "source", "source", utf8, present)) return false;
        if (!present) return r.fail("source", "is missing (or pass --source)");
        c.source = r.resolve(utf8).u8string();
    }

    if (!r.string(table, "layout", "layout", utf8, present)) return false;
    if (present) {
        if (utf8 == "as-is") c.topFolder = false;
        else if (utf8 != "top-folder") return r.fail("layout", "must be \"top-folder\" or \"as-is\"");
    }

    struct TextKey {
        const char* key;
        Field field;
        bool multiLine;
    };
    for (const TextKey& t : {TextKey{"licence_title", Field::LicenceTitle, false},
                             TextKey{"licence_text", Field::LicenceText, true},
                             TextKey{"install_title", Field::InstallTitle, false},
                             TextKey{"install_text", Field::InstallText, true}}) {
        std::string gbkText;
        if (!r.text(t.key, t.multiLine, gbkText)) return false;
        f[t.field] = toBuffer(gbkText);
    }

    if (!r.picture("icon", "an icon (.ico) file", isIco, f[Field::Icon])) return false;
    if (!r.picture("cover", "a BMP, PNG or JPEG picture", isCoverPicture, f[Field::Cover])) return false;

    if (!r.string(table, "run_after_install", "run_after_install", utf8, present)) return false;
    if (present) {
        std::string gbkText;
        if (!r.gbk("run_after_install", utf8, gbkText)) return false;
        const std::string program = gbkText.substr(0, gbkText.find(' '));
        if (const std::string p = relativePathProblem(program); !p.empty())
            return r.fail("run_after_install", "the program path " + gbkToUtf8(p));
        f[Field::RunAfterInstall] = toBuffer(gbkText);
    }

    if (const toml::node* node = table.get("processes_to_end")) {
        const toml::array* list = node->as_array();
        if (!list) return r.fail("processes_to_end", "must be a list of program file names");
        std::string joined;
        for (std::size_t i = 0; i < list->size(); ++i) {
            const std::string key = "processes_to_end[" + std::to_string(i) + "]";
            const auto* item = (*list)[i].as_string();
            if (!item) return r.fail(key, "must be a string");
            std::string name;
            if (!r.gbk(key, item->get(), name)) return false;
            if (const std::string p = processNameProblem(name); !p.empty())
                return r.fail(key, gbkToUtf8(p));
            joined += (i ? "," : "") + name;
        }
        f[Field::ProcessesToEnd] = toBuffer(joined);
    }

    if (!r.string(table, "error_web_page", "error_web_page", utf8, present)) return false;
    if (present) {
        if (!isWebAddress(utf8))
            return r.fail("error_web_page", "must be an http:// or https:// address without blanks or quotes");
        f[Field::ErrorWebPage] = toBuffer(utf8);
    }

    if (const toml::node* node = table.get("shortcut")) {
        const toml::table* shortcut = node->as_table();
        if (!shortcut) return r.fail("shortcut", "must be a table with target, name and description");
        if (!r.onlyKnownKeys(*shortcut, {"target", "name", "description"}, "shortcut.")) return false;
        std::string items[3];
        const char* keys[3] = {"target", "name", "description"};
        for (int i = 0; i < 3; ++i) {
            const std::string key = std::string("shortcut.") + keys[i];
            if (!r.string(*shortcut, keys[i], key, utf8, present)) return false;
            if (!present) continue;
            if (!r.gbk(key, utf8, items[i])) return false;
            if (items[i].find('|') != std::string::npos) return r.fail(key, "holds a \"|\", which separates the items");
        }
        if (!items[0].empty())
            if (const std::string p = relativePathProblem(items[0]); !p.empty()) return r.fail("shortcut.target", gbkToUtf8(p));
        if (!items[1].empty())
            if (const std::string p = componentProblem(items[1]); !p.empty()) return r.fail("shortcut.name", gbkToUtf8(p));
        // Empty trailing items are left out; the installer supplies their defaults.
        std::string joined = items[0] + "|" + items[1] + "|" + items[2];
        while (!joined.empty() && joined.back() == '|') joined.pop_back();
        f[Field::DesktopShortcut] = toBuffer(joined);
    }
    return true;
}

}  // namespace

bool loadPackConfig(const std::string& path, const std::string& sourceOverride, PackConfig& config,
                    std::string& error) {
    std::string text;
    if (!readWholeFile(fs::u8path(path), text)) {
        error = path + ": cannot read the file";
        return false;
    }
    toml::table table;
    try {
        table = toml::parse(text, path);
    } catch (const toml::parse_error& e) {
        std::ostringstream where;
        where << path << ":" << e.source().begin.line << ":" << e.source().begin.column << ": " << e.description();
        error = where.str();
        return false;
    }
    ConfigReader reader(path, table);
    PackConfig c;
    if (!readConfig(reader, table, sourceOverride, c)) {
        error = reader.error();
        return false;
    }
    config = std::move(c);
    return true;
}

}  // namespace gbsetup::packer
