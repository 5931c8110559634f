#pragma once
// The loader of XML GUI definitions that MGlobals holds (MGlobals::CreateControlXmlLoader
// makes it on first use). What is here so far: its ownership.
class MControlXmlLoader {
 public:
  MControlXmlLoader() = default;
  MControlXmlLoader(const MControlXmlLoader&) = delete;
  MControlXmlLoader& operator=(const MControlXmlLoader&) = delete;
  // Virtual: MGlobals deletes the loader through this class.
  virtual ~MControlXmlLoader() = default;
};
