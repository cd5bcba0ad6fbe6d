// Where the test programs find a built module.
#ifndef TOOLBOX_TESTS_MODULEPATH_HPP
#define TOOLBOX_TESTS_MODULEPATH_HPP

#include <stdexcept>
#include <string>

// The path of a module's file; the file's name may differ from the module's
// (the power-creep modules carry a W on Windows).
inline std::string modulePath(const std::string &name)
{
    struct ModuleFile { const char *module, *file; };
    static const ModuleFile files[] = {
#include "modulefiles.inc"
    };
    for (const ModuleFile &f : files)
        if (name == f.module) return std::string(TOOLBOX_MODULE_DIR) + "/" + f.file + TOOLBOX_MODULE_SUFFIX;
    throw std::invalid_argument("no module " + name + " is built");
}

#endif
