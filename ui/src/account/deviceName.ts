/** The longest device name the account service takes, in UTF-16 code units. */
export const MAX_DEVICE_NAME_LENGTH = 100;

/**
 * `name` cut to at most `max` UTF-16 code units, without leaving half of a surrogate
 * pair at the end: a longer host name would fail the registration altogether.
 */
export function cutDeviceName(name: string, max = MAX_DEVICE_NAME_LENGTH): string {
  if (name.length <= max) return name;
  const last = name.charCodeAt(max - 1);
  const splitsPair = last >= 0xd800 && last <= 0xdbff;
  return name.slice(0, splitsPair ? max - 1 : max);
}
