// The directory test over stat.
#include "platform/file_dialogs.h"

#include <sys/stat.h>

bool DirectoryExists(const char* path)
{
    struct stat st;
    return path != nullptr && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}
