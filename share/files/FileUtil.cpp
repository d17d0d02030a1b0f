/*
 * Gives the interface's virtual destructor its one out-of-line definition.
 */
#include "share/files/FileUtil.h"

FileUtil::~FileUtil() = default;
