/* The programs' load-configuration directory, which the linker finds by this
   name and points the image's header at. It names the stack protector's
   canary as the image's security cookie: the code built with
   -fstack-protector-strong checks __stack_chk_guard (the toolchain's libssp),
   which its start-up code fills from the system's random generator before
   the first protected function runs; the value in the file is 0, which the
   loader leaves alone, so that start-up code never takes a loader's fixed
   default for a random value. No SEH handler table: the images are NO_SEH.
   No control-flow guard fields: the GNU toolchain emits no CFG. The size is
   that of the directory up to SEHandlerCount, the form Windows 7 reads. */
#include <windows.h>

extern void* __stack_chk_guard;

const IMAGE_LOAD_CONFIG_DIRECTORY32 _load_config_used = {
    .Size = sizeof(IMAGE_LOAD_CONFIG_DIRECTORY32),
    .SecurityCookie = (DWORD)&__stack_chk_guard,
};
