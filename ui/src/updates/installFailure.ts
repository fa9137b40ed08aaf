// The self-update plugin's refusals, said in the user's language. Any other failure is
// shown as the plugin gives it.

type Translate = (key: string) => string;

/** The beginning of each refusal's text, as the plugin writes it, and the key that says it. */
const REFUSALS: readonly (readonly [prefix: string, key: string])[] = [
  // The program file a build made, which an update never replaces.
  ["Updates do not replace a program file made by a build:", "appUpdate.builtProgram"],
  // A verified file this machine would not start, which never takes the program's place.
  ["The update is not a program for this machine;", "appUpdate.notAProgram"],
];

export function shownInstallFailure(error: string, t: Translate): string {
  const refusal = REFUSALS.find(([prefix]) => error.startsWith(prefix));
  return refusal ? t(refusal[1]) : error;
}
