/*
 * Defines the interface's virtual destructor, so implementations can be deleted through it.
 */
#include "share/files/FileLoader.h"

FileLoader::~FileLoader() = default;
