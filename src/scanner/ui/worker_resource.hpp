// The scan worker's program file, carried inside the window program.
#pragma once

#include <QByteArray>

namespace vorlan {

// The bytes of the worker program file (resource :/worker/Quellix306); empty only
// if the build failed to embed it.
QByteArray WorkerProgramBytes();

} // namespace vorlan
