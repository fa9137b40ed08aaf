export { AccountLoginScreen as default } from "@/screens/login/AccountLoginScreen";
