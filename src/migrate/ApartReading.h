#pragma once

#include <QByteArray>
#include <functional>
#include <optional>

// Runs a piece of reading in a child process of its own (a fork of this one) and hands back
// the bytes it produced. libmdb, which reads old Access files, can crash on a damaged or
// crafted file; read apart, such a file ends only the child, and the caller refuses it with a
// message instead of ending the program. The child shares nothing back but its answer.
namespace ApartReading {

// The bytes `work` returned in the child; nullopt when the child did not finish with them
// (a crash, a signal, an answer cut short).
std::optional<QByteArray> run(const std::function<QByteArray()>& work);

}  // namespace ApartReading
