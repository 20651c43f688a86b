#pragma once
// A card that remembers what has reached the medium. Every write goes to the real folder as
// well, but what survives a power cut is only what was flushed (or written back by the kernel
// on its own, which this card does at random moments and in any order): names created,
// removed or renamed reach the medium in the order they were made, a file's data on its own.
// At the chosen operation the power goes: the folder is rewritten to what the medium holds and
// the process ends.
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/card_io.h"

class PowerCutCard : public platform::CardIo {
 public:
  // root: the card's native folder. cutAt: the operation at which the power goes (0: never).
  PowerCutCard(std::string root, uint64_t cutAt, uint32_t seed);

  uint64_t Operations() const { return operations_; }
  // Rewrites the folder to what the medium holds (the power cut's card).
  void Materialise();

  int Open(const char* path, int flags, mode_t mode) override;
  ssize_t Write(int fd, const void* data, size_t size) override;
  int Close(int fd) override;
  int MakeFolder(const char* path, mode_t mode) override;
  int RemoveFile(const char* path) override;
  int RemoveFolder(const char* path) override;
  int Rename(const char* from, const char* to) override;
  int SyncFileSystem(const char* path) override;
  int SyncFolder(const char* path) override;

 private:
  struct Node {
    bool folder = false;
    int inode = 0;
  };
  struct NameChange {
    enum Kind { kAdd, kRemove, kRename } kind;
    std::string path, to;
    Node node;
  };
  using Names = std::map<std::string, Node>;

  void Step();                     // counts an operation; cuts or writes back at random
  int NoteRemoval(const char* path, int result);  // a name removed (result 0) is pending
  bool OnCard(const std::string& path) const;
  void Apply(const NameChange& change, Names& names);
  void CommitNames(size_t count);  // the first `count` name changes reach the medium
  void FlushData(int inode);
  std::string LivePathOf(int inode) const;
  static void MoveBelow(Names& names, const std::string& from, const std::string& to);

  std::string root_;
  uint64_t cutAt_;
  uint64_t operations_ = 0;
  std::mt19937 random_;
  int nextInode_ = 1;
  Names live_, durable_;
  std::map<int, std::string> durableData_;  // inode -> bytes on the medium
  std::map<int, bool> dirty_;               // inode -> data written since its last flush
  std::vector<NameChange> pending_;
  std::map<int, int> openFiles_;            // fd -> inode (files opened for writing)
};
