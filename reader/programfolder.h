#pragma once

#include <QString>

// The folder of the running executable, at full length and without a separator
// at the end (a root folder keeps its own). Needs the application object.
QString programFolder();
