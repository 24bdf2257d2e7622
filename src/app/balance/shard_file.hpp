#pragma once
/// Shards of a balance plan: the part of the runs one machine plays (`runner balance --shard K/N`),
/// written as a file that `runner balance merge` puts together with the others into the report
/// one unsharded run would have made, byte for byte.
///
/// The file is text, one item a line:
///
///   runner balance shard 1
///   build <the build's id>
///   seed <S>
///   shard <K> of <N>
///   plan <16 hex digits: the hash of the plan line>
///   plan-data <the plan, the scene's own values and the stages, as one JSON object>
///   failure <a JSON string: why some of the shard's runs are missing>      (any number)
///   run <index> <end> <seconds> <distance> <health> <hits> <double taps> <missed> <errors>
///   …
///   checksum <16 hex digits: the hash of every byte above this line>
///
/// Floats are written as the 8 hex digits of their bits, so they read back exactly.
#include <filesystem>
#include <span>
#include <string>

#include "app/balance/balance_runs.hpp"
#include "engine/result.hpp"

namespace runner {

/// The file name of a shard: "shard-K-of-N.balance", K counted from 1.
std::string shardFileName(BalanceShard shard);

/// The shard file of `results`, played for `shard`: its runs, and everything else the report is
/// made of.
std::string shardFileText(const BalanceResults& results, BalanceShard shard);

/// Reads the shard files at `paths` (a folder stands for every shard file in it) and merges one
/// complete set of shards of one plan, seed and build into the results one unsharded run would
/// have made (the runs a shard lost stay unplayed, with its failure lines). Fails with one line
/// naming the file or the shard: not a shard file, damaged, another plan, seed or build, a shard
/// missing or given twice.
Result<BalanceResults> mergeShards(std::span<const std::filesystem::path> paths);

}  // namespace runner
