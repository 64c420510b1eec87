/*
 * Registers the links' root class with the agent class registry once.
 */
#include "data/links/vqn_AbstractLinkAgent.h"

const TAgentClass* TAbstractLinkAgent::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TAbstractLinkAgent, TAgent>();
  return cls;
}
