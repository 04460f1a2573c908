#include "core/data/record_ref.h"

namespace qst::core {

std::string RecordText(const RecordRef& record) {
  switch (record.file) {
    case GameFileId::Room:
      return std::to_string(record.number) + "/" + std::to_string(record.second);
    case GameFileId::Textblock:
      return std::to_string(record.number) + (record.second != 0 ? " part " + std::to_string(record.second) : "");
    case GameFileId::User:
    case GameFileId::Action:
      return record.name;
    case GameFileId::Bank:
      return record.name + " at " + std::to_string(record.number);
    default:
      return std::to_string(record.number);
  }
}

}  // namespace qst::core
