// Where the test programs find a built module.
#ifndef TOOLBOX_TESTS_MODULEPATH_HPP
#define TOOLBOX_TESTS_MODULEPATH_HPP

#include <stdexcept>
#include <stdlib.h>
#include <string>

// The path of a module's file; the file's name may differ from the module's
// (the power-creep modules carry a W on Windows). The files are the build's,
// or those in the folder the environment variable TOOLBOX_MODULE_DIR names
// (the package tests point it at an unpacked archive).
inline std::string modulePath(const std::string &name)
{
    const char *folder = getenv("TOOLBOX_MODULE_DIR");
    struct ModuleFile {
        const char *module, *file;
    };
    static const ModuleFile files[] = {
#include "modulefiles.inc"
    };
    for (const ModuleFile &f : files)
        if (name == f.module)
            return std::string(folder ? folder : TOOLBOX_MODULE_DIR) + "/" + f.file + TOOLBOX_MODULE_SUFFIX;
    throw std::invalid_argument("no module " + name + " is built");
}

#endif
