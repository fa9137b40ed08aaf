import type { ColorRole } from "@/theme/colors";

import { FormField } from "./FormField";
import { PasswordInput } from "./PasswordInput";
import type { ThemedTextInputProps } from "./ThemedTextInput";

export interface PasswordFieldProps extends ThemedTextInputProps {
  label: string;
  hint?: string | null;
  hintColor?: ColorRole;
}

/** A labelled password input with an optional hint below it. */
export function PasswordField({ label, hint, hintColor, ...input }: PasswordFieldProps) {
  return (
    <FormField label={label} hint={hint} hintColor={hintColor}>
      <PasswordInput {...input} />
    </FormField>
  );
}
