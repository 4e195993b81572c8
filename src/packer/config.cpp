/*
 * Turns a TOML config into a PackConfig and refuses values that would not survive the way into the
 * package. loadPackConfig parses the file, finds its real folder and runs readConfig, which
 * fetches values through a ConfigReader. The reader resolves the files the config names, converts
 * texts from UTF-8 to GBK and keeps the error message. The first problem ends the reading: fail
 * records it and returns false, and that false is passed up to loadPackConfig. The caller's config
 * is replaced only when everything was read.
 */
#include "packer/config.h"

#include <toml++/toml.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "package/text.h"
#include "package/web_address.h"
#include "packer/config_keys.h"
#include "packer/files.h"
#include "packer/gbk.h"
#include "packer/installer.h"
#include "packer/markers.h"
#include "packer/names.h"

namespace gbsetup::packer {
namespace fs = std::filesystem;
namespace {

// 16 MiB, the limit given when the config itself is read.
constexpr std::uint64_t kMaxConfigBytes = 16u << 20;

ByteBuffer toBuffer(const std::string& s) { return ByteBuffer(s.begin(), s.end()); }

// True when `real` is `folder` or lies inside it; both are real paths.
bool isInside(const std::string& real, const std::string& folder) {
    // Compared element by element and not as text, or /work/app2 would count as inside /work/app.
    const fs::path path = fs::u8path(real), base = fs::u8path(folder);
    auto p = path.begin();
    for (auto b = base.begin(); b != base.end(); ++b, ++p) {
        if (b->empty()) continue;  // the empty last element of a folder that ends with a separator
        if (p == path.end() || *p != *b) return false;
    }
    return true;
}

// Reads values out of one parsed table. It refers to the table without owning it, so the table
// must outlive the reader. Its reading methods return false only after an error was recorded; a
// key that is absent is no error here, and readConfig decides which keys are required.
class ConfigReader {
public:
    ConfigReader(std::string file, std::string realFolder, const toml::table& table)
        : file_(std::move(file)), realFolder_(std::move(realFolder)), table_(table) {
        base_ = fs::u8path(file_).parent_path();
    }

    // Returns false so that a check can end with `return fail(...)`. A later call overwrites the
    // message.
    bool fail(const std::string& key, const std::string& what) {
        error_ = file_ + ": " + key + ": " + what;
        return false;
    }
    const std::string& error() const { return error_; }
    const std::string& realFolder() const { return realFolder_; }
    // Relative names start from the config's folder, not the current one. An absolute name
    // replaces base_ altogether, which is why path() still has to test where the result lies.
    fs::path resolve(const std::string& p) const { return base_ / fs::u8path(p); }

    // A path the config names, as a real path inside the config's folder tree (links
    // resolved first), with what is there. Paths given on the command line are not checked.
    bool path(const std::string& key, const std::string& name, std::string& real, FileFacts& facts) {
        const std::string given = resolve(name).u8string();
        std::string why;
        if (!resolveRealPath(given, real, why)) return fail(key, why);
        if (!isInside(real, realFolder_))
            return fail(key, "\"" + name + "\" is " + real + ", outside the config's folder " + realFolder_ +
                                 "; a config names only files in its own folder tree");
        if (!readFileFacts(real, false, facts, why)) return fail(key, why);
        return true;
    }

    // A regular file the config names, read whole.
    bool file(const std::string& key, const std::string& name, std::string& bytes) {
        std::string real, why;
        FileFacts facts;
        if (!path(key, name, real, facts)) return false;
        // Folders are valid for path(), since `source` may name one, so the test for a regular
        // file is made here.
        if (facts.kind != FileKind::File) return fail(key, real + " is not a regular file");
        ByteBuffer read;
        if (!readListedFile(real, facts.identity, kMaxPackageBytes, read, why)) return fail(key, why);
        bytes.assign(read.begin(), read.end());
        return true;
    }

    // Rejects keys the packer does not know, so a misspelt key is not silently ignored. `t` is
    // the config ("" for `name`) or one of its tables.
    bool onlyKnownKeys(const toml::table& t, const std::string& name) {
        // For the config itself, known gets the keys outside tables and the names of the tables:
        // shortcut.target adds "shortcut". For the table "shortcut" the same key adds "target".
        std::set<std::string> known;
        for (const ConfigKey& key : kConfigKeys) {
            const std::string table = keyTable(key);
            if (table == name) known.insert(keyShortName(key));
            else if (name.empty()) known.insert(table);
        }
        const std::string prefix = name.empty() ? name : name + ".";
        for (const auto& [key, value] : t) {
            if (!known.count(std::string(key.str())))
                return fail(prefix + std::string(key.str()), "is not a known key");
        }
        return true;
    }

    // The config's table `name`, which holds only its keys; absent gives nullptr.
    bool subTable(const std::string& name, const toml::table*& t) {
        t = nullptr;
        const toml::node* node = table_.get(name);
        if (!node) return true;
        t = node->as_table();
        if (!t) {
            std::vector<std::string> names;
            for (const ConfigKey& key : kConfigKeys)
                if (keyTable(key) == name) names.push_back(keyShortName(key));
            std::string listed;
            // Joins the names as in a sentence: target, name and description become "target, name
            // and description", and two names get only the "and".
            for (std::size_t i = 0; i < names.size(); ++i)
                listed += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
            return fail(name, "must be a table with " + listed);
        }
        return onlyKnownKeys(*t, name);
    }

    // The key's value, of the type the table of keys gives it; absent gives nullptr.
    bool value(const std::string& name, const toml::node*& node) {
        const ConfigKey& key = configKey(name);
        node = nullptr;
        const toml::table* holder = &table_;
        if (const std::string table = keyTable(key); !table.empty()) {
            const toml::node* t = table_.get(table);
            // A holder that is not a table counts as absent here. Reporting its wrong type is left
            // to subTable, which therefore has to be called before the table's keys are read.
            holder = t ? t->as_table() : nullptr;
            if (!holder) return true;
        }
        node = holder->get(keyShortName(key));
        if (!node) return true;
        // The callers rely on this test: they use the result of as_string, as_boolean or as_array
        // without checking it for null.
        const bool fits = key.type == KeyType::String    ? node->is_string()
                          : key.type == KeyType::Boolean ? node->is_boolean()
                                                         : node->is_array();
        return fits || fail(name, wrongType(key));
    }

    // A string value; absent gives `present` false.
    bool string(const std::string& name, std::string& value, bool& present) {
        const toml::node* node;
        if (!this->value(name, node)) return false;
        present = node != nullptr;
        // When the key is absent, value keeps what it held. `compression` uses this for its
        // default; a caller that reuses its string must look at present first.
        if (node) value = node->as_string()->get();
        return true;
    }

    // A true or false value; absent leaves `value` as it is.
    bool flag(const std::string& name, bool& value) {
        const toml::node* node;
        if (!this->value(name, node)) return false;
        if (node) value = node->as_boolean()->get();
        return true;
    }

    // Converts a text and checks the result. The checks run on the GBK bytes because those are
    // what goes into the package. key serves only for the message, so it may be a longer
    // description than the key itself.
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
        // When neither form is given, the text goes on as an empty one.
        std::string inline_, fileName;
        bool hasInline, hasFile;
        if (!string(key, inline_, hasInline) || !string(key + "_file", fileName, hasFile)) return false;
        if (hasInline && hasFile) return fail(key, "is given both inline and as " + key + "_file");
        std::string utf8 = inline_;
        std::string shownKey = key;
        if (hasFile) {
            shownKey = key + "_file (" + resolve(fileName).u8string() + ")";
            if (!file(key + "_file", fileName, utf8)) return false;
            // A file may start with a UTF-8 byte order mark and end with line breaks that are not
            // part of the text. Both are dropped, so that a one-line title can come from a file
            // that ends in a line break. An inline text is left as given.
            if (utf8.compare(0, 3, "\xEF\xBB\xBF") == 0) utf8.erase(0, 3);
            while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r')) utf8.pop_back();
        }
        if (multiLine) utf8 = normaliseLineBreaks(utf8);
        return gbk(shownKey, utf8, gbkOut);
    }

    // accepts judges the file by its bytes, so its name and extension do not matter. kind is the
    // wording for the message. An absent key leaves out as it was.
    bool picture(const std::string& key, const char* kind, bool (*accepts)(const std::string&), ByteBuffer& out) {
        std::string name;
        bool present;
        if (!string(key, name, present)) return false;
        if (!present) return true;
        std::string bytes;
        if (!file(key, name, bytes)) return false;
        if (!accepts(bytes)) return fail(key, resolve(name).u8string() + " is not " + kind);
        out = toBuffer(bytes);
        return true;
    }

private:
    std::string file_;
    std::string realFolder_;
    const toml::table& table_;
    fs::path base_;
    std::string error_;
};

// 22 bytes are the 6-byte header of an icon file and one 16-byte directory entry. The string is
// built with its length because it holds NULs, at which it would otherwise end.
bool isIco(const std::string& b) { return b.size() >= 22 && b.compare(0, 4, std::string("\0\0\1\0", 4)) == 0; }

// More than 54 bytes means that something follows a BMP's 14-byte file header and 40-byte info
// header. The other two need no size test: compare finds a file shorter than the signature
// unequal.
bool isCoverPicture(const std::string& b) {
    return (b.size() > 54 && b.compare(0, 2, "BM") == 0) || b.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 ||
           b.compare(0, 3, "\xFF\xD8\xFF") == 0;
}

// The first of `items` that the installer, splitting `joined` at `separator` with splitText,
// would not read back; -1 when it reads them all. splitText takes the euro sign, the one
// character of a single byte from 0x80 up, for the first byte of a two-byte character, so an
// item that ends in it swallows the separator after it.
int misreadItem(const Text& joined, const Text& separator, const TextList& items) {
    // With the items "a€" and "b", the joined text is "a€,b". The euro sign takes the comma with
    // it, so splitText gives the single item "a€,b", which differs from the first item, and the
    // result is 0.
    const TextList read = splitText(joined, separator);
    for (std::size_t i = 0; i < items.size(); ++i)
        if (i >= read.size() || read[i] != items[i]) return static_cast<int>(i);
    return -1;
}

std::string swallowsSeparator(const std::string& separator) {
    return "ends in a byte that the installer takes for the first of a two-byte character, so the \"" + separator +
           "\" after it would not separate";
}

// The scheme must be in lower case here, while webAddressToOpen takes it in any case.
bool isWebAddress(const std::string& s) {
    if (s.compare(0, 7, "http://") != 0 && s.compare(0, 8, "https://") != 0) return false;
    for (unsigned char c : s)
        if (c <= 0x20 || c == 0x7F || c == '"') return false;
    return true;
}

}  // namespace

// Turns "\r\n", a lone "\n" and a lone "\r" into "\r\n" each. The "\n" of a pair is skipped, so
// "a\r\nb\nc" becomes "a\r\nb\r\nc" and a second pass changes nothing.
std::string normaliseLineBreaks(const std::string& text) {
    std::string out;
    // The extra 1/32 is a guess at the growth, not a limit: the string still grows when there are
    // more line breaks.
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

// An option's text: GBK, one line, of bounded length.
bool optionText(ConfigReader& r, const char* key, Text& out) {
    std::string utf8;
    bool present;
    if (!r.string(key, utf8, present)) return false;
    if (!present) return true;
    std::string why;
    if (!utf8ToGbk(utf8, out, why)) return r.fail(key, why);
    // Measured after the conversion, so a Chinese character counts as two bytes.
    if (out.size() > kMaxOptionsTextBytes)
        return r.fail(key, "is " + std::to_string(out.size()) + " bytes in GBK; it may hold at most " +
                               std::to_string(kMaxOptionsTextBytes));
    // The test can go byte by byte because the second byte of a GBK character is at least 0x40 and
    // is not 0x7F.
    for (const char c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return r.fail(key, "holds a control character (a line break?); it must be one line");
    return true;
}

bool readOptions(ConfigReader& r, const toml::table& table, InstallerOptions& options) {
    // What an installer does unless its config says otherwise.
    options = InstallerOptions();
    options.uninstaller = true;
    options.unattended = true;
    if (!r.flag("uninstaller", options.uninstaller) || !r.flag("unattended", options.unattended) ||
        !optionText(r, "publisher", options.publisher) || !optionText(r, "version", options.version))
        return false;
    // Returns early because webAddressToOpen refuses an empty address, and a missing link is
    // allowed. A link given as "" is still refused.
    if (!table.get("cover_link")) return true;
    Text link;
    if (!optionText(r, "cover_link", link)) return false;
    // Checked as the installer will open it: an address it opens as it is, so http:// or https://.
    Text toOpen;
    if (!webAddressToOpen(link, toOpen) || toOpen != link)
        return r.fail("cover_link", "must be an http:// or https:// address without blanks or quotes");
    options.coverLink = link;
    return true;
}

// Fills c step by step and leaves it partly filled on failure, so the caller must discard it then.
// Unknown keys are looked for first, so a misspelt key is reported as such and not as a missing
// one.
bool readConfig(ConfigReader& r, const toml::table& table, const std::string& sourceOverride, PackConfig& c) {
    if (!r.onlyKnownKeys(table, "")) return false;

    PackageFields& f = c.fields;
    // Both are reused for one key after another, and utf8 still holds the previous value when a
    // key is absent, so present is tested before utf8 is used.
    std::string utf8;
    bool present;

    if (!r.string("name", utf8, present)) return false;
    if (!present) return r.fail("name", "is missing: the software's name is required");
    if (!r.gbk("name", utf8, c.softwareNameGbk)) return false;
    // The checks on GBK text give their messages in GBK too, while errors are reported in UTF-8.
    if (const std::string p = softwareNameProblem(c.softwareNameGbk); !p.empty()) return r.fail("name", gbkToUtf8(p));
    f[Field::SoftwareName] = toBuffer(c.softwareNameGbk);

    // A source from the command line wins over the config's, which is then not read at all. It is
    // taken as given, without the test that it lies in the config's folder.
    if (!sourceOverride.empty()) {
        c.source = sourceOverride;
    } else {
        if (!r.string("source", utf8, present)) return false;
        if (!present) return r.fail("source", "is missing (or pass --source)");
        FileFacts facts;
        if (!r.path("source", utf8, c.source, facts)) return false;
        if (facts.kind != FileKind::Folder && facts.kind != FileKind::File)
            return r.fail("source", c.source + " is neither a folder nor a ZIP file");
    }

    if (!r.string("layout", utf8, present)) return false;
    if (present) {
        // "top-folder" sets nothing: it stands for the value c.topFolder already has, as does an
        // absent key.
        if (utf8 == "as-is") c.topFolder = false;
        else if (utf8 != "top-folder") return r.fail("layout", "must be \"top-folder\" or \"as-is\"");
    }

    struct TextKey {
        const char* key;
        Field field;
        bool multiLine;
    };
    for (const TextKey& t :
         {TextKey{"licence_title", Field::LicenceTitle, false}, TextKey{"licence_text", Field::LicenceText, true},
          TextKey{"install_title", Field::InstallTitle, false}, TextKey{"install_text", Field::InstallText, true}}) {
        std::string gbkText;
        if (!r.text(t.key, t.multiLine, gbkText)) return false;
        f[t.field] = toBuffer(gbkText);
    }

    if (!r.picture("icon", "an icon (.ico) file", isIco, f[Field::Icon])) return false;
    if (!r.picture("cover", "a BMP, PNG or JPEG picture", isCoverPicture, f[Field::Cover])) return false;

    if (!r.string("run_after_install", utf8, present)) return false;
    if (present) {
        std::string gbkText;
        if (!r.gbk("run_after_install", utf8, gbkText)) return false;
        // The program ends at the first blank, so "bin\app.exe /quiet" has "bin\app.exe" checked,
        // and a program path cannot hold a blank itself. Without a blank, find gives npos and
        // substr takes the whole text. The field keeps the arguments as well.
        const std::string program = gbkText.substr(0, gbkText.find(' '));
        if (const std::string p = relativePathProblem(program); !p.empty())
            return r.fail("run_after_install", "the program path " + gbkToUtf8(p));
        f[Field::RunAfterInstall] = toBuffer(gbkText);
    }

    const toml::node* node;
    if (!r.value("processes_to_end", node)) return false;
    if (node) {
        const toml::array* list = node->as_array();
        std::string joined;
        TextList names;
        for (std::size_t i = 0; i < list->size(); ++i) {
            // The index goes into the key so that the message names the item, as in
            // processes_to_end[1].
            const std::string key = "processes_to_end[" + std::to_string(i) + "]";
            const auto* item = (*list)[i].as_string();
            if (!item) return r.fail(key, "must be a string");
            std::string name;
            if (!r.gbk(key, item->get(), name)) return false;
            if (const std::string p = processNameProblem(name); !p.empty()) return r.fail(key, gbkToUtf8(p));
            names.push_back(name);
            joined += (i ? "," : "") + name;
        }
        // Only the joined list can show this: a name may be valid alone and still swallow the
        // comma after it.
        if (const int i = misreadItem(joined, ",", names); i >= 0)
            return r.fail("processes_to_end[" + std::to_string(i) + "]", swallowsSeparator(","));
        f[Field::ProcessesToEnd] = toBuffer(joined);
    }

    if (!r.string("error_web_page", utf8, present)) return false;
    if (present) {
        if (!isWebAddress(utf8))
            return r.fail("error_web_page", "must be an http:// or https:// address without blanks or quotes");
        f[Field::ErrorWebPage] = toBuffer(utf8);
    }

    const toml::table* shortcut;
    if (!r.subTable("shortcut", shortcut)) return false;
    if (shortcut) {
        std::string items[3];
        // The order is the order of the items in the field, and items uses the same indexes. An
        // absent key leaves its slot empty.
        const char* keys[3] = {"target", "name", "description"};
        for (int i = 0; i < 3; ++i) {
            const std::string key = std::string("shortcut.") + keys[i];
            if (!r.string(key, utf8, present)) return false;
            if (!present) continue;
            if (!r.gbk(key, utf8, items[i])) return false;
            // As the installer splits the field: a "|" that is the second byte of a character does not count.
            if (findText(items[i], "|") != -1) return r.fail(key, "holds a \"|\", which separates the items");
        }
        // An empty target or name is allowed, so the path checks are only for those that hold
        // something.
        if (!items[0].empty())
            if (const std::string p = relativePathProblem(items[0]); !p.empty())
                return r.fail("shortcut.target", gbkToUtf8(p));
        if (!items[1].empty())
            if (const std::string p = componentProblem(items[1]); !p.empty())
                return r.fail("shortcut.name", gbkToUtf8(p));
        // Empty trailing items are left out; the installer supplies their defaults.
        TextList kept(items, items + 3);
        while (!kept.empty() && kept.back().empty()) kept.pop_back();
        std::string joined;
        // Empty items in the middle keep their place: a target and a description without a name
        // become "target||description".
        for (std::size_t i = 0; i < kept.size(); ++i) joined += (i ? "|" : "") + kept[i];
        if (const int i = misreadItem(joined, "|", kept); i >= 0)
            return r.fail(std::string("shortcut.") + keys[i], swallowsSeparator("|"));
        f[Field::DesktopShortcut] = toBuffer(joined);
    }
    // Read before the compression, because whether a compression is allowed depends on it.
    if (!r.flag("solid", c.solid)) return false;
    std::string compression = "deflate";
    if (!r.string("compression", compression, present)) return false;
    std::string why;
    // The key to blame follows from the name: with a valid one, the only reason left for a failure
    // is that it does not go with `solid`.
    if (!archiveCompressionNamed(compression, c.solid, c.compression, why))
        return r.fail(compression == "deflate" || compression == "lzma" ? "solid" : "compression", why);

    if (!r.value("sign", node)) return false;
    if (node) {
        const toml::array* list = node->as_array();
        for (std::size_t i = 0; i < list->size(); ++i) {
            const auto* item = (*list)[i].as_string();
            if (!item) return r.fail("sign[" + std::to_string(i) + "]", "must be a string");
            c.signing.arguments.push_back(item->get());
        }
        // The command is checked as a whole, once all its arguments are known; an empty list is
        // checked too.
        if (const std::string p = signingCommandProblem(c.signing.arguments); !p.empty()) return r.fail("sign", p);
        c.signing.folder = r.realFolder();
    }
    return readOptions(r, table, c.options);
}

}  // namespace

// Sets compression only on success. "deflate" gives Deflate; "lzma" gives Lzma, or Solid when
// solid is set.
bool archiveCompressionNamed(const std::string& name, bool solid, ArchiveCompression& compression, std::string& why) {
    if (name != "deflate" && name != "lzma") {
        why = "must be \"deflate\" or \"lzma\"";
        return false;
    }
    // This refusal lets the choice below test for "deflate" first without losing a request for a
    // solid archive.
    if (solid && name != "lzma") {
        why = "solid = true needs compression = \"lzma\": only LZMA archives are solid";
        return false;
    }
    compression = name == "deflate" ? ArchiveCompression::Deflate
                  : solid           ? ArchiveCompression::Solid
                                    : ArchiveCompression::Lzma;
    return true;
}

bool loadPackConfig(const std::string& path, const std::string& sourceOverride, PackConfig& config,
                    std::string& error) {
    ByteBuffer bytes;
    if (!readFileBytes(path, kMaxConfigBytes, bytes, error)) return false;
    const std::string text(bytes.begin(), bytes.end());
    toml::table table;
    // toml++ reports a syntax error by throwing. It is caught here and turned into a message of
    // the form path:line:column: description, so callers see only false and error.
    try {
        table = toml::parse(text, path);
    } catch (const toml::parse_error& e) {
        std::ostringstream where;
        where << path << ":" << e.source().begin.line << ":" << e.source().begin.column << ": " << e.description();
        error = where.str();
        return false;
    }
    // A bare file name such as gbsetup.toml has an empty parent path, so "." stands in for the
    // current folder.
    const std::string folder = fs::u8path(path).parent_path().u8string();
    std::string realFolder;
    if (!resolveRealPath(folder.empty() ? "." : folder, realFolder, error)) return false;
    ConfigReader reader(path, realFolder, table);
    // Read into a local config, so that a failure halfway leaves the caller's untouched.
    PackConfig c;
    if (!readConfig(reader, table, sourceOverride, c)) {
        error = reader.error();
        return false;
    }
    config = std::move(c);
    return true;
}

}  // namespace gbsetup::packer
