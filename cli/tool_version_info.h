/* The tool's version and the texts of its version resource, as macros so
   that the resource compilers read them too (cli/ferrit.rc) as well as the
   C++ code (cli/tool_version.h, the POSIX program's own version block). */
#ifndef FERRIT_CLI_TOOL_VERSION_INFO_H
#define FERRIT_CLI_TOOL_VERSION_INFO_H

#define FERRIT_VERSION_MAJOR 1
#define FERRIT_VERSION_MINOR 14
#define FERRIT_VERSION_REVISION 4
#define FERRIT_VERSION_BUILD 58
/* As the version column shows it: "%d.%d.%02d.%04d". */
#define FERRIT_VERSION_TEXT "1.14.04.0058"

#define FERRIT_COMPANY_NAME "Quellmark Software (Pty) Ltd"
#define FERRIT_FILE_DESCRIPTION "ferrit: finds files and directories by name"
#define FERRIT_PRODUCT_NAME "ferrit"

#endif
