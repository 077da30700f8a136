// The input side of a batch: lists of photos read from a file or standard
// input, and the deterministic split of a list into shards so that N
// processes, on N machines, together render every input exactly once.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Appends the paths of a list to *paths: one a line (a final CR is dropped
// and empty lines are skipped), or NUL-separated with nulSeparated as `find
// -print0` writes them. source "-" is standard input. False with *error
// naming the list and what is wrong (a folder, a NUL in a line list, a list
// past 1 GiB).
bool ReadInputList(const QString& source, bool nulSeparated, QStringList* paths, QString* error);
// Splits bytes as ReadInputList does (exposed for tests).
bool SplitInputList(const QByteArray& bytes, bool nulSeparated, QStringList* paths, QString* error);

// Part `index` (1-based) of `count`.
struct Shard {
    int index = 1;
    int count = 1;
};
// "K/N" with 1 <= K <= N.
std::optional<Shard> ParseShard(const QString& text, QString* error);
// "VAR/N": the environment variable VAR holds a 0-based index 0..N-1, as array
// jobs number their tasks (JOB_COMPLETION_INDEX; Slurm with --array=0-(N-1)).
std::optional<Shard> ShardFromEnvironment(const QString& variableAndCount, QString* error);

// The positions in `paths` of the members of `shard`. The list is ordered by
// the bytes of its paths first and then dealt out in turn, so the partition
// depends only on which paths the list holds, not on their order, and the
// shards' sizes differ by at most one. *order receives the whole list's
// positions in that order.
std::vector<int> ShardMembers(const QStringList& paths, Shard shard, std::vector<int>* order);
