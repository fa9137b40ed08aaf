// The account forms' input rules, shared by the sign-in and password screens.

/** The service's shortest accepted password. */
export const PASSWORD_MIN_LENGTH = 8;

/** A guest account's login code: 12 decimal digits, the first not 0. */
export function isLoginCode(text: string): boolean {
  return /^[1-9][0-9]{11}$/.test(text);
}

/**
 * The one rule for an e-mail address, of the forms and of the requests alike: something
 * "@" something "." something, without blanks or a second "@".
 */
export function isEmailAddress(text: string): boolean {
  return /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(text);
}

/** An address as a form takes it: with blanks around it, which it sends trimmed. */
export function isEmail(text: string): boolean {
  return isEmailAddress(text.trim());
}

export function validatePasswordStrength(
  password: string,
  minLength = PASSWORD_MIN_LENGTH,
): "too_short" | null {
  return password.length < minLength ? "too_short" : null;
}

export function isPasswordValid(password: string, minLength = PASSWORD_MIN_LENGTH): boolean {
  return validatePasswordStrength(password, minLength) === null;
}

/**
 * Blanks at either end. Sign-in trims the password it sends, so a password set with them
 * could never be used to sign in here: the forms that set one refuse them.
 */
export function hasOuterBlanks(password: string): boolean {
  return password !== password.trim();
}

export function isPasswordMatch(a: string, b: string): boolean {
  return a !== "" && a === b;
}

export function isBlank(text: string): boolean {
  return text.trim() === "";
}
