// The window's own icons, font and module, released when their owner goes out of scope.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace gbsetup {

struct IconRelease {
    void operator()(HICON icon) const { DestroyIcon(icon); }
};
struct FontRelease {
    void operator()(HFONT font) const { DeleteObject(font); }
};
struct ModuleRelease {
    void operator()(HMODULE module) const { FreeLibrary(module); }
};

using OwnedIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconRelease>;
using OwnedFont = std::unique_ptr<std::remove_pointer_t<HFONT>, FontRelease>;
using OwnedModule = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleRelease>;

}  // namespace gbsetup
