// The maker's account and update service: SOAP 1.1 over HTTP, document/literal.
// Every operation takes one string and answers one string; both carry a small JSON text.
// soapcpp2 reads this file at build time and writes the client stubs into the build folder.
//
// Identifiers: "__" separates the XML prefix, "_USCORE" stands for an underscore in an XML
// name. A leading "_" marks a top-level element (the operation's request or response).

//gsoap tempuri service name:       WebService
//gsoap tempuri service namespace:  http://tempuri.org/
//gsoap tempuri service location:   http://localhost:8001/webs/WebService.asmx
//gsoap tempuri service style:      document
//gsoap tempuri service encoding:   literal
//gsoap tempuri schema namespace:   http://tempuri.org/
//gsoap tempuri schema elementForm: qualified
//gsoap tempuri schema attributeForm: unqualified

#include <string>

// Optional header defined by the service; the client never sends it and ignores it in replies.
struct tempuri__MySoapHeader {
  std::string* Username 0;
  std::string* Password 0;
};

struct SOAP_ENV__Header {
  struct tempuri__MySoapHeader* tempuri__MySoapHeader 0;
};

// UserLogin
struct _tempuri__UserLogin {
  std::string* information 0;
};
struct _tempuri__UserLoginResponse {
  std::string* UserLoginResult 0;
};
//gsoap tempuri service method-action: UserLogin http://tempuri.org/UserLogin
//gsoap tempuri service method-input-header-part: UserLogin tempuri__MySoapHeader
int __tempuri__UserLogin(struct _tempuri__UserLogin* tempuri__UserLogin,
                   struct _tempuri__UserLoginResponse* tempuri__UserLoginResponse);

// OEM_UserReg
struct _tempuri__OEM_USCOREUserReg {
  std::string* information 0;
};
struct _tempuri__OEM_USCOREUserRegResponse {
  std::string* OEM_USCOREUserRegResult 0;
};
//gsoap tempuri service method-action: OEM_USCOREUserReg http://tempuri.org/OEM_UserReg
//gsoap tempuri service method-input-header-part: OEM_USCOREUserReg tempuri__MySoapHeader
int __tempuri__OEM_USCOREUserReg(struct _tempuri__OEM_USCOREUserReg* tempuri__OEM_USCOREUserReg,
                   struct _tempuri__OEM_USCOREUserRegResponse* tempuri__OEM_USCOREUserRegResponse);

// OEM_UserVerification
struct _tempuri__OEM_USCOREUserVerification {
  std::string* information 0;
};
struct _tempuri__OEM_USCOREUserVerificationResponse {
  std::string* OEM_USCOREUserVerificationResult 0;
};
//gsoap tempuri service method-action: OEM_USCOREUserVerification http://tempuri.org/OEM_UserVerification
//gsoap tempuri service method-input-header-part: OEM_USCOREUserVerification tempuri__MySoapHeader
int __tempuri__OEM_USCOREUserVerification(struct _tempuri__OEM_USCOREUserVerification* tempuri__OEM_USCOREUserVerification,
                   struct _tempuri__OEM_USCOREUserVerificationResponse* tempuri__OEM_USCOREUserVerificationResponse);

// OEM_UserFindPassword
struct _tempuri__OEM_USCOREUserFindPassword {
  std::string* information 0;
};
struct _tempuri__OEM_USCOREUserFindPasswordResponse {
  std::string* OEM_USCOREUserFindPasswordResult 0;
};
//gsoap tempuri service method-action: OEM_USCOREUserFindPassword http://tempuri.org/OEM_UserFindPassword
//gsoap tempuri service method-input-header-part: OEM_USCOREUserFindPassword tempuri__MySoapHeader
int __tempuri__OEM_USCOREUserFindPassword(struct _tempuri__OEM_USCOREUserFindPassword* tempuri__OEM_USCOREUserFindPassword,
                   struct _tempuri__OEM_USCOREUserFindPasswordResponse* tempuri__OEM_USCOREUserFindPasswordResponse);

// OEM_UserResetPassword
struct _tempuri__OEM_USCOREUserResetPassword {
  std::string* information 0;
};
struct _tempuri__OEM_USCOREUserResetPasswordResponse {
  std::string* OEM_USCOREUserResetPasswordResult 0;
};
//gsoap tempuri service method-action: OEM_USCOREUserResetPassword http://tempuri.org/OEM_UserResetPassword
//gsoap tempuri service method-input-header-part: OEM_USCOREUserResetPassword tempuri__MySoapHeader
int __tempuri__OEM_USCOREUserResetPassword(struct _tempuri__OEM_USCOREUserResetPassword* tempuri__OEM_USCOREUserResetPassword,
                   struct _tempuri__OEM_USCOREUserResetPasswordResponse* tempuri__OEM_USCOREUserResetPasswordResponse);

// GetUserInfor
struct _tempuri__GetUserInfor {
  std::string* information 0;
};
struct _tempuri__GetUserInforResponse {
  std::string* GetUserInforResult 0;
};
//gsoap tempuri service method-action: GetUserInfor http://tempuri.org/GetUserInfor
//gsoap tempuri service method-input-header-part: GetUserInfor tempuri__MySoapHeader
int __tempuri__GetUserInfor(struct _tempuri__GetUserInfor* tempuri__GetUserInfor,
                   struct _tempuri__GetUserInforResponse* tempuri__GetUserInforResponse);

// UpdateUserInfo
struct _tempuri__UpdateUserInfo {
  std::string* information 0;
};
struct _tempuri__UpdateUserInfoResponse {
  std::string* UpdateUserInfoResult 0;
};
//gsoap tempuri service method-action: UpdateUserInfo http://tempuri.org/UpdateUserInfo
//gsoap tempuri service method-input-header-part: UpdateUserInfo tempuri__MySoapHeader
int __tempuri__UpdateUserInfo(struct _tempuri__UpdateUserInfo* tempuri__UpdateUserInfo,
                   struct _tempuri__UpdateUserInfoResponse* tempuri__UpdateUserInfoResponse);

// UserComplaint
struct _tempuri__UserComplaint {
  std::string* contents 0;
};
struct _tempuri__UserComplaintResponse {
  std::string* UserComplaintResult 0;
};
//gsoap tempuri service method-action: UserComplaint http://tempuri.org/UserComplaint
//gsoap tempuri service method-input-header-part: UserComplaint tempuri__MySoapHeader
int __tempuri__UserComplaint(struct _tempuri__UserComplaint* tempuri__UserComplaint,
                   struct _tempuri__UserComplaintResponse* tempuri__UserComplaintResponse);

// SoftwareInfo
struct _tempuri__SoftwareInfo {
  std::string* information 0;
};
struct _tempuri__SoftwareInfoResponse {
  std::string* SoftwareInfoResult 0;
};
//gsoap tempuri service method-action: SoftwareInfo http://tempuri.org/SoftwareInfo
//gsoap tempuri service method-input-header-part: SoftwareInfo tempuri__MySoapHeader
int __tempuri__SoftwareInfo(struct _tempuri__SoftwareInfo* tempuri__SoftwareInfo,
                   struct _tempuri__SoftwareInfoResponse* tempuri__SoftwareInfoResponse);

// UserProductInfo
struct _tempuri__UserProductInfo {
  std::string* information 0;
};
struct _tempuri__UserProductInfoResponse {
  std::string* UserProductInfoResult 0;
};
//gsoap tempuri service method-action: UserProductInfo http://tempuri.org/UserProductInfo
//gsoap tempuri service method-input-header-part: UserProductInfo tempuri__MySoapHeader
int __tempuri__UserProductInfo(struct _tempuri__UserProductInfo* tempuri__UserProductInfo,
                   struct _tempuri__UserProductInfoResponse* tempuri__UserProductInfoResponse);

// ProductUpdateInfro
struct _tempuri__ProductUpdateInfro {
  std::string* information 0;
};
struct _tempuri__ProductUpdateInfroResponse {
  std::string* ProductUpdateInfroResult 0;
};
//gsoap tempuri service method-action: ProductUpdateInfro http://tempuri.org/ProductUpdateInfro
//gsoap tempuri service method-input-header-part: ProductUpdateInfro tempuri__MySoapHeader
int __tempuri__ProductUpdateInfro(struct _tempuri__ProductUpdateInfro* tempuri__ProductUpdateInfro,
                   struct _tempuri__ProductUpdateInfroResponse* tempuri__ProductUpdateInfroResponse);

// PostBackServer
struct _tempuri__PostBackServer {
  std::string* information 0;
};
struct _tempuri__PostBackServerResponse {
  std::string* PostBackServerResult 0;
};
//gsoap tempuri service method-action: PostBackServer http://tempuri.org/PostBackServer
//gsoap tempuri service method-input-header-part: PostBackServer tempuri__MySoapHeader
int __tempuri__PostBackServer(struct _tempuri__PostBackServer* tempuri__PostBackServer,
                   struct _tempuri__PostBackServerResponse* tempuri__PostBackServerResponse);

// AutoUpdate
struct _tempuri__AutoUpdate {
  std::string* information 0;
};
struct _tempuri__AutoUpdateResponse {
  std::string* AutoUpdateResult 0;
};
//gsoap tempuri service method-action: AutoUpdate http://tempuri.org/AutoUpdate
//gsoap tempuri service method-input-header-part: AutoUpdate tempuri__MySoapHeader
int __tempuri__AutoUpdate(struct _tempuri__AutoUpdate* tempuri__AutoUpdate,
                   struct _tempuri__AutoUpdateResponse* tempuri__AutoUpdateResponse);
