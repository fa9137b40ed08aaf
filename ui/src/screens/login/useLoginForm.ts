import { reaction } from "mobx";
import { useEffect, useRef, useState } from "react";
import type { TextInput } from "react-native";

import { useRootStore } from "@/stores/RootStoreContext";
import { useDebounce } from "@/utils/useDebounce";

import { LoginForm } from "./LoginForm";

const LOGIN_DEBOUNCE_MS = 50;

export interface LoginFormHandle {
  form: LoginForm;
  /** Signs in 50 ms after the last request. */
  handleLogin: () => void;
  handleForgotPassword: () => void;
  passwordRef: React.RefObject<TextInput | null>;
}

/** The sign-in form of one screen; `onSuccess` runs after a sign-in went through. */
export function useLoginForm(onSuccess: () => void): LoginFormHandle {
  const root = useRootStore();
  const [form] = useState(
    () => new LoginForm({ user: root.user, toast: root.toast, t: root.i18n.t }),
  );
  useEffect(
    () =>
      reaction(
        () => form.signIns,
        () => onSuccess(),
      ),
    [form, onSuccess],
  );
  const handleLogin = useDebounce(() => void form.login(), LOGIN_DEBOUNCE_MS);
  const passwordRef = useRef<TextInput>(null);
  return {
    form,
    handleLogin,
    handleForgotPassword: () => void form.handleForgotPassword(),
    passwordRef,
  };
}
