#pragma once
// tinygltf as this backend builds it, in every file that includes it: nlohmann json for its
// parser, no image reading or writing of its own (gltf_images.cpp decodes images within the
// limits), no file system of its own (the asset store's bounded reads), C++14 mode.
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_INCLUDE_STB_IMAGE
#define TINYGLTF_NO_INCLUDE_STB_IMAGE_WRITE
#define TINYGLTF_USE_CPP14
#define TINYGLTF_NO_FS
#include <tiny_gltf.h>
