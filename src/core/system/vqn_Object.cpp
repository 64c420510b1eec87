#include "core/system/vqn_Object.h"

#include <QHash>

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

QString DemangledClassName(const std::type_info& AInfo) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(AInfo.name(), nullptr, nullptr, &status), std::free);
  QString result = QString::fromLatin1(status == 0 && name ? name.get() : AInfo.name());
  // Template or namespace qualifiers are not part of the names we report.
  const qsizetype colon = result.lastIndexOf(QStringLiteral("::"));
  if (colon >= 0) result = result.mid(colon + 2);
  return result;
}

QString TObject::ClassName() const {
  // Asked of every object many times over (identities, lists, slots): the text of each class is
  // made once per thread and handed out shared.
  thread_local QHash<const std::type_info*, QString> names;
  const std::type_info* info = &typeid(*this);
  auto it = names.constFind(info);
  if (it == names.constEnd()) it = names.insert(info, DemangledClassName(*info));
  return *it;
}
