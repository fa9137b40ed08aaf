import { hasOuterBlanks, isBlank, isEmail, isPasswordValid } from "@/account/validators";

export interface AssignEmailInput {
  email: string;
  password: string;
  confirm: string;
}

export function canAssignEmail({ email, password, confirm }: AssignEmailInput): boolean {
  if (isBlank(email) || isBlank(password) || isBlank(confirm)) return false;
  return (
    isEmail(email) && isPasswordValid(password) && !hasOuterBlanks(password) && password === confirm
  );
}

/** What registration sends: the address trimmed, the password as typed (it has no outer blanks). */
export function assignEmailRequest({ email, password }: AssignEmailInput) {
  return { email: email.trim(), password };
}
