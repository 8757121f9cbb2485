#include "speech/ossmanager.h"

OssManager::OssManager(const std::string &endpoint, const std::string &accessKeyId,
                       const std::string &accessKeySecret, const std::string &bucket)
    : m_endpoint(endpoint), m_accessKeyId(accessKeyId), m_accessKeySecret(accessKeySecret), m_bucket(bucket)
{
}

OssManager::~OssManager() = default;
