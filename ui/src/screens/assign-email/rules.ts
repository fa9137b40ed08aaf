import { isBlank, isEmail, isPasswordValid } from "@/account/validators";

export interface AssignEmailInput {
  email: string;
  password: string;
  confirm: string;
}

export function canAssignEmail({ email, password, confirm }: AssignEmailInput): boolean {
  if (isBlank(email) || isBlank(password) || isBlank(confirm)) return false;
  return isEmail(email) && isPasswordValid(password) && password === confirm;
}

/** What registration sends: the address trimmed, the password as typed. */
export function assignEmailRequest({ email, password }: AssignEmailInput) {
  return { email: email.trim(), password };
}
