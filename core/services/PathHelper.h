#pragma once

// Holds nothing; its operations are not used by these programs.
class PathHelper {};
