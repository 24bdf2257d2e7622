/*
 * Adds the tutorial types to the caller's registry with one call per type, so a further type needs
 * its own line.
 */
#include "tutorials/register.hpp"

#include "tutorials/double_tap_tutorial.hpp"
#include "tutorials/finger_tutorial.hpp"
#include "tutorials/tutorial_foll.hpp"
#include "tutorials/tutorial_trigger.hpp"

namespace runner {

void registerTutorialTypes(TypeRegistry& registry) {
  registry.add<FingerTutorial>();
  registry.add<DoubleTapTutorial>();
  registry.add<TutorialFoll>();
  registry.add<TutorialTrigger>();
}

}  // namespace runner
