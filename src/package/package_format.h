// The install package: the one description of its bytes that the stub and the packer share.
//
//   package      = "<安装数据>" installData "</安装数据>" "<完整性校验>" digest "</完整性校验>"
//   installData  = the twelve field sections below, back to back, in this order
//   section      = "<" name ">" value "</" name ">"          (markers are GBK bytes)
//   digest       = 54 lowercase hex digits over installData (computePackageDigest in package.h)
//
// There are no lengths and no escapes: a section is found by the first occurrence of its
// opening marker and the first closing marker after it. So a value must not hold its own
// closing marker, and no opening marker may occur inside the install data before its own
// section; the writer refuses both.
//
// In an installer the package is appended to the stub executable, after the last PE
// section and before the Authenticode certificate table if the file is signed.
#pragma once

#include <array>
#include <cstddef>

namespace gbsetup {

enum class FieldKind { Bytes, Text };

struct SectionMarkers {
    const char* open;
    const char* close;
};

struct FieldFormat {
    const char* open;
    const char* close;
    FieldKind kind;
};

// Hex escapes keep these bytes GBK in every translation unit, whatever its execution charset.
inline constexpr SectionMarkers kInstallDataMarkers = {"<\xb0\xb2\xd7\xb0\xca\xfd\xbe\xdd>",
                                                       "</\xb0\xb2\xd7\xb0\xca\xfd\xbe\xdd>"};  // 安装数据
inline constexpr SectionMarkers kIntegrityMarkers = {"<\xcd\xea\xd5\xfb\xd0\xd4\xd0\xa3\xd1\xe9>",
                                                     "</\xcd\xea\xd5\xfb\xd0\xd4\xd0\xa3\xd1\xe9>"};  // 完整性校验

enum class Field {
    Archive,
    LicenceTitle,
    LicenceText,
    InstallTitle,
    InstallText,
    Icon,
    Cover,
    RunAfterInstall,
    ProcessesToEnd,
    DesktopShortcut,
    SoftwareName,
    ErrorWebPage,
};
inline constexpr std::size_t kFieldCount = 12;

// Indexed by Field; this is also the order of the sections inside the install data.
inline constexpr std::array<FieldFormat, kFieldCount> kFieldFormats = {{
    {"<\xb0\xb2\xd7\xb0\xb3\xcc\xd0\xf2\xce\xc4\xbc\xfe>", "</\xb0\xb2\xd7\xb0\xb3\xcc\xd0\xf2\xce\xc4\xbc\xfe>",
     FieldKind::Bytes},  // 安装程序文件
    {"<\xd0\xed\xbf\xc9\xd0\xad\xd2\xe9\xb1\xea\xcc\xe2>", "</\xd0\xed\xbf\xc9\xd0\xad\xd2\xe9\xb1\xea\xcc\xe2>",
     FieldKind::Text},  // 许可协议标题
    {"<\xd0\xed\xbf\xc9\xd0\xad\xd2\xe9\xc4\xda\xc8\xdd>", "</\xd0\xed\xbf\xc9\xd0\xad\xd2\xe9\xc4\xda\xc8\xdd>",
     FieldKind::Text},  // 许可协议内容
    {"<\xb0\xb2\xd7\xb0\xd0\xad\xd2\xe9\xb1\xea\xcc\xe2>", "</\xb0\xb2\xd7\xb0\xd0\xad\xd2\xe9\xb1\xea\xcc\xe2>",
     FieldKind::Text},  // 安装协议标题
    {"<\xb0\xb2\xd7\xb0\xd0\xad\xd2\xe9\xc4\xda\xc8\xdd>", "</\xb0\xb2\xd7\xb0\xd0\xad\xd2\xe9\xc4\xda\xc8\xdd>",
     FieldKind::Text},  // 安装协议内容
    {"<\xc8\xed\xbc\xfe\xcd\xbc\xb1\xea>", "</\xc8\xed\xbc\xfe\xcd\xbc\xb1\xea>", FieldKind::Bytes},  // 软件图标
    {"<\xc8\xed\xbc\xfe\xb7\xe2\xc3\xe6>", "</\xc8\xed\xbc\xfe\xb7\xe2\xc3\xe6>", FieldKind::Bytes},  // 软件封面
    {"<\xb0\xb2\xd7\xb0\xba\xf3\xd4\xcb\xd0\xd0>", "</\xb0\xb2\xd7\xb0\xba\xf3\xd4\xcb\xd0\xd0>",
     FieldKind::Text},  // 安装后运行
    {"<\xb0\xb2\xd7\xb0\xc7\xb0\xbd\xe1\xca\xf8\xbd\xf8\xb3\xcc>",
     "</\xb0\xb2\xd7\xb0\xc7\xb0\xbd\xe1\xca\xf8\xbd\xf8\xb3\xcc>", FieldKind::Text},  // 安装前结束进程
    {"<\xb4\xb4\xbd\xa8\xd7\xc0\xc3\xe6\xbf\xec\xbd\xdd\xb7\xbd\xca\xbd>",
     "</\xb4\xb4\xbd\xa8\xd7\xc0\xc3\xe6\xbf\xec\xbd\xdd\xb7\xbd\xca\xbd>", FieldKind::Text},  // 创建桌面快捷方式
    {"<\xc8\xed\xbc\xfe\xc3\xfb\xb3\xc6>", "</\xc8\xed\xbc\xfe\xc3\xfb\xb3\xc6>", FieldKind::Text},  // 软件名称
    {"<\xb0\xb2\xd7\xb0\xb3\xf6\xb4\xed\xb4\xf2\xbf\xaa\xd6\xb8\xb6\xa8\xcd\xf8\xd2\xb3>",
     "</\xb0\xb2\xd7\xb0\xb3\xf6\xb4\xed\xb4\xf2\xbf\xaa\xd6\xb8\xb6\xa8\xcd\xf8\xd2\xb3>",
     FieldKind::Text},  // 安装出错打开指定网页
}};

inline constexpr const FieldFormat& fieldFormat(Field f) { return kFieldFormats[static_cast<std::size_t>(f)]; }

// Mixed into the digest chain; 79 bytes:
// 安装数据完整性校验前缀/gbsetup-install-package/md5-chain/format-0001/2026-12-13
inline constexpr char kDigestPrefix[] =
    "\xb0\xb2\xd7\xb0\xca\xfd\xbe\xdd\xcd\xea\xd5\xfb\xd0\xd4\xd0\xa3\xd1\xe9\xc7\xb0\xd7\xba"
    "/gbsetup-install-package/md5-chain/format-0001/2026-12-13";
inline constexpr std::size_t kDigestPrefixLength = sizeof(kDigestPrefix) - 1;
static_assert(kDigestPrefixLength == 79, "the digest prefix is 79 bytes");

inline constexpr std::size_t kDigestLength = 54;

}  // namespace gbsetup
