#pragma once
// What the packer's incremental parts remember of a site between packings: a stamp per asset in
// one JSON file of the site (an object, asset name -> stamp). A stamp is the digest of what the
// asset's files were made from, either as it is (a string) or as the "digest" of an object that
// also says more (the files made, for instance). An asset whose digest is unchanged, and whose
// files are all there, is not made again.
//
// The stamps of this packing are collected apart from the last packing's and written at the end,
// so a packing that fails before then leaves the old stamps as they were.

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tools {

class PackStamps {
public:
    // Reads the last packing's stamps from `file` when it is there; an unreadable file is a
    // warning (every `what` is made again), not a failure.
    PackStamps(std::filesystem::path file, const std::string& what);

    // The last packing's digest of `asset`, or "" when there is none.
    std::string previousDigest(const std::string& asset) const;
    // The last packing's stamps (an object).
    const nlohmann::json& previous() const { return previous_; }

    // This packing's stamp of `asset`.
    void record(const std::string& asset, nlohmann::json stamp) { current_[asset] = std::move(stamp); }
    // Writes this packing's stamps over the file.
    void save() const;

    // The lower-case hexadecimal SHA-256 of `bytes`: the digests the stamps keep.
    static std::string digestOf(std::string_view bytes);

private:
    std::filesystem::path file_;
    nlohmann::json previous_ = nlohmann::json::object(), current_ = nlohmann::json::object();
};

}  // namespace tools
