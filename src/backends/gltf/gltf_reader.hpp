#pragma once
/// glTF 2.0 models (.glb and .gltf) through tinygltf, for the engine's Model. A model file is
/// outside input: it is read as hostile. Its size and the files it names are bounded (ModelFile),
/// its JSON is first read by the engine's own bounded parser, every buffer view, accessor and
/// index is checked against what it points into before it is read, and every count taken from
/// the file is held to a limit before anything is allocated for it (gltf_limits.hpp). A file
/// that passes gives a Model whose indices all hold; one that does not is refused with lines
/// naming the file and what is wrong.
#include <memory>

#include "engine/model.hpp"
#include "engine/result.hpp"

namespace runner::gltf {

/// A ModelReader (TypeRegistry::setModelReader).
Result<std::unique_ptr<Model>> readModel(const ModelFile& file);

}  // namespace runner::gltf
