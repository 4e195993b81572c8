/* A stand-in stub for the icon tests: loads its first icon group the way the shell does
   and prints each image's size; exit code 0 when every image makes an icon. */
#include <stdio.h>
#include <windows.h>

int main(void) {
    HRSRC group = FindResourceA(NULL, "DEFAULT_ICON", (LPCSTR)RT_GROUP_ICON);
    if (!group) return 2;
    const BYTE* directory = (const BYTE*)LockResource(LoadResource(NULL, group));
    const WORD count = *(const WORD*)(directory + 4);
    for (WORD i = 0; i < count; ++i) {
        const BYTE* entry = directory + 6 + i * 14;
        HRSRC image = FindResourceA(NULL, MAKEINTRESOURCEA(*(const WORD*)(entry + 12)), (LPCSTR)RT_ICON);
        if (!image) return 3;
        const DWORD size = SizeofResource(NULL, image);
        HICON icon = CreateIconFromResourceEx((PBYTE)LockResource(LoadResource(NULL, image)), size, TRUE, 0x30000,
                                              0, 0, LR_DEFAULTCOLOR);
        if (!icon) return 4;
        DestroyIcon(icon);
        printf("%ux%u %lu\n", entry[0] ? entry[0] : 256u, entry[1] ? entry[1] : 256u, (unsigned long)size);
    }
    return LoadIconA(GetModuleHandleA(NULL), "DEFAULT_ICON") ? 0 : 5;
}
